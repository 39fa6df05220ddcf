import { afterEach, describe, expect, it, vi } from 'vitest';

// A machine far from Shanghai, set before anything reads a date.
vi.hoisted(() => {
  process.env.TZ = 'America/Los_Angeles';
});

import { addDays, dayStartMillis, startOfMonth, startOfWeek, toDateStr } from './shanghaiDay';

afterEach(() => {
  vi.useRealTimers();
});

describe('toDateStr', () => {
  it.each([
    ['2025-03-06T16:30:00Z', '2025-03-07'],
    ['2025-03-06T15:59:59.999Z', '2025-03-06'],
    ['2024-12-31T16:00:00Z', '2025-01-01'],
    // The Los Angeles night when clocks jump forward.
    ['2025-03-09T10:30:00Z', '2025-03-09'],
    [Date.UTC(2024, 1, 28, 16), '2024-02-29'],
    [new Date('2025-11-02T08:30:00Z'), '2025-11-02'],
    ['not a date', ''],
    [Number.NaN, ''],
  ])('gives the Shanghai day of %s', (instant, day) => {
    expect(toDateStr(instant)).toBe(day);
  });

  it('defaults to now', () => {
    vi.useFakeTimers({ now: new Date('2025-12-31T17:00:00Z') });
    expect(toDateStr()).toBe('2026-01-01');
  });

  it("agrees with the zone database's Asia/Shanghai from 1992 on", () => {
    const shanghai = new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Shanghai' });
    // 23:59:59 and 00:00 in Shanghai every 97 days: both sides of a day's edge.
    for (let t = Date.UTC(1992, 0, 1, 15, 59, 59); t < Date.UTC(2100, 0, 1); t += 97 * 86_400_000) {
      expect(toDateStr(t)).toBe(shanghai.format(t));
      expect(toDateStr(t + 1000)).toBe(shanghai.format(t + 1000));
    }
  });
});

describe('day arithmetic', () => {
  it.each([
    ['2025-03-09', 1, '2025-03-10'], // a DST change on the machine moves nothing
    ['2025-11-02', 1, '2025-11-03'],
    ['2024-02-28', 1, '2024-02-29'],
    ['2025-02-28', 1, '2025-03-01'],
    ['2025-01-01', -1, '2024-12-31'],
    ['2025-03', 0, '2025-03-01'],
    ['2025-03-07', -400, '2024-02-01'],
    ['0099-12-31', 1, '0100-01-01'],
  ])('addDays(%s, %i) = %s', (s, n, day) => {
    expect(addDays(s, n)).toBe(day);
  });

  it.each([
    ['2025-03-09', '2025-03-03'], // Sunday
    ['2025-03-03', '2025-03-03'], // Monday
    ['2025-01-01', '2024-12-30'],
    ['2024-03-01', '2024-02-26'],
  ])('startOfWeek(%s) = %s', (s, monday) => {
    expect(startOfWeek(s)).toBe(monday);
    expect(startOfMonth(s)).toBe(`${s.slice(0, 7)}-01`);
  });

  it('starts a day at 00:00 in Shanghai, 16:00 UTC the day before', () => {
    expect(new Date(dayStartMillis('2026-10-26')).toISOString()).toBe('2026-10-25T16:00:00.000Z');
    expect(toDateStr(dayStartMillis('2026-10-26'))).toBe('2026-10-26');
    expect(toDateStr(dayStartMillis('2026-10-26') - 1)).toBe('2026-10-25');
  });
});
