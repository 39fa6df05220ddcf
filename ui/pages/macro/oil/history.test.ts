import { describe, expect, it } from 'vitest';
import { pivotHistory, signed, windowsByMonth } from './history';

describe('pivotHistory', () => {
  it('gives one row per date in date order, later rows winning, missing fuels absent', () => {
    const rows = pivotHistory([
      { date: '2026-02-10', fuel: '92', price: 7.3 },
      { date: '2026-01-05', fuel: '92', price: 7.1 },
      { date: '2026-01-05', fuel: '0', price: 6.8 },
      { date: '2026-01-05', fuel: '95', price: 7.6 },
      { date: '2026-02-10', fuel: '95', price: 7.8 },
      { date: '2026-01-20', fuel: '92', price: 7.2 },
      { date: '2026-01-05', fuel: '92', price: 7.15 },
    ]);
    expect(rows).toEqual([
      { date: '2026-01-05', '92': 7.15, '0': 6.8, '95': 7.6 },
      { date: '2026-01-20', '92': 7.2 },
      { date: '2026-02-10', '92': 7.3, '95': 7.8 },
    ]);
  });
});

describe('oil display helpers', () => {
  it.each([
    [0, '0'],
    [-150, '-150'],
    [150, '+150'],
    [0.11, '+0.11'],
  ])('signed(%s) is %s', (value, text) => {
    expect(signed(value)).toBe(text);
  });

  it('groups windows by month in ascending order and keeps their order within a month', () => {
    const grouped = windowsByMonth([
      { date: '2026-03-19', status: '待调' },
      { date: '2026-03-05', status: '已过' },
      { date: '2026-01-15', status: '已过' },
    ]);
    expect(grouped.map(([month, windows]) => [month, windows.map((w) => w.date.slice(8))])).toEqual([
      ['2026-01', ['15']],
      ['2026-03', ['19', '05']],
    ]);
  });
});
