import { describe, expect, it, vi } from 'vitest';

// A machine far from Shanghai, set before anything reads a date.
vi.hoisted(() => {
  process.env.TZ = 'America/Los_Angeles';
});

import { addMonths, dayLabel, fmtMonth, monthGrid, periodRange, weekdayLabels } from './calendar';
import { addDays } from './shanghaiDay';

it('runs in a zone west of UTC with daylight saving', () => {
  expect(new Date(2025, 0, 15).getTimezoneOffset()).toBe(480);
  expect(new Date(2025, 6, 15).getTimezoneOffset()).toBe(420);
});

describe('month arithmetic', () => {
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
