import { afterEach, describe, expect, it, vi } from 'vitest';

// A machine far from Shanghai, set before anything reads a date.
vi.hoisted(() => {
  process.env.TZ = 'America/Los_Angeles';
});

import {
  addDays,
  addMonths,
  dayLabel,
  fmtMonth,
  monthGrid,
  periodRange,
  startOfWeek,
  toDateStr,
  weekdayLabels,
} from './calendar';

afterEach(() => {
  vi.useRealTimers();
});

it('runs in a zone west of UTC with daylight saving', () => {
  expect(new Date(2025, 0, 15).getTimezoneOffset()).toBe(480);
  expect(new Date(2025, 6, 15).getTimezoneOffset()).toBe(420);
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
  ])('gives the Shanghai day of %s', (t, day) => {
    expect(toDateStr(t)).toBe(day);
  });

  it('defaults to now and refuses what does not parse', () => {
    vi.useFakeTimers({ now: new Date('2025-12-31T17:00:00Z') });
    expect(toDateStr()).toBe('2026-01-01');
    expect(dayLabel('2026-01-01')).toBe('今天');
    expect(toDateStr('not a date')).toBe('');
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
  ])('addDays(%s, %i) = %s', (s, n, day) => {
    expect(addDays(s, n)).toBe(day);
  });

  it.each([
    ['2024-01-31', 1, '2024-02-29'],
    ['2023-01-31', 1, '2023-02-28'],
    ['2025-03', -1, '2025-02-01'],
    ['2025-01-15', -1, '2024-12-15'],
    ['2024-12-31', 2, '2025-02-28'],
    ['2025-05-31', -15, '2024-02-29'],
    ['2025-03-00', 1, '2025-04-01'],
  ])('addMonths(%s, %i) = %s', (s, n, day) => {
    expect(addMonths(s, n)).toBe(day);
  });

  it.each([
    ['2025-03-09', '2025-03-03'], // Sunday
    ['2025-03-03', '2025-03-03'], // Monday
    ['2025-01-01', '2024-12-30'],
    ['2024-03-01', '2024-02-26'],
  ])('startOfWeek(%s) = %s', (s, monday) => {
    expect(startOfWeek(s)).toBe(monday);
  });
});

describe('periodRange', () => {
  it.each([
    ['day', '2025-03-07', '2025-03-07', '2025-03-07'],
    ['week', '2025-01-01', '2024-12-30', '2025-01-05'],
    ['week', '2025-03-09', '2025-03-03', '2025-03-09'],
    ['month', '2024-02-10', '2024-02-01', '2024-02-29'],
    ['month', '2025-02-10', '2025-02-01', '2025-02-28'],
    ['month', '2025-12-31', '2025-12-01', '2025-12-31'],
    ['year', '2024-02-29', '2024-01-01', '2024-12-31'],
    ['quarter', '2025-03-07', '2025-03-07', '2025-03-07'],
  ])('%s range of %s is %s to %s', (period, s, start, end) => {
    expect(periodRange(period, s)).toEqual({ start, end });
  });
});

describe('monthGrid', () => {
  it.each([
    ['2024-04', '2024-04-01', '2024-05-12'],
    ['2025-03', '2025-02-24', '2025-04-06'],
    ['2026-02', '2026-01-26', '2026-03-08'], // four exact weeks still get six rows
  ])('the grid of %s runs from %s to %s', (month, first, last) => {
    const grid = monthGrid(month);
    expect(grid).toHaveLength(42);
    expect(grid[0]).toBe(first);
    expect(grid[41]).toBe(last);
    expect(new Set(grid).size).toBe(42);
    expect(grid.every((day, i) => i === 0 || day === addDays(grid[i - 1], 1))).toBe(true);
  });
});

describe('labels', () => {
  it('names the weekdays from Monday', () => {
    expect(weekdayLabels()).toEqual(['一', '二', '三', '四', '五', '六', '日']);
  });

  it.each([
    ['2025-01-01', '2024-12-31', '明天'],
    ['2024-12-30', '2024-12-31', '昨天'],
    ['2024-12-31', '2024-12-31', '今天'],
    ['2025-03-07', '2025-03-10', '03/07'],
    ['2024-02-29', '2024-03-02', '02/29'],
  ])('dayLabel(%s, today %s) = %s', (s, today, label) => {
    expect(dayLabel(s, today)).toBe(label);
  });

  it.each([
    ['2025-03', '2025年3月'],
    ['2025-12', '2025年12月'],
  ])('fmtMonth(%s) = %s', (month, text) => {
    expect(fmtMonth(month)).toBe(text);
  });
});
