// The check-in module's calendar: periods, months "YYYY-MM" and the month
// grid, Monday first, on top of the app's Shanghai day.
import { addDays, pad, partsOf, startOfMonth, startOfWeek, toDateStr, utcTime } from './shanghaiDay';

export type Period = 'day' | 'week' | 'month' | 'year';

export const PERIOD_LABEL: Record<Period, string> = {
  day: '每天',
  week: '每周',
  month: '每月',
  year: '每年',
};

export const PERIODS: readonly Period[] = ['day', 'week', 'month', 'year'];

const WEEKDAY_LABELS = ['一', '二', '三', '四', '五', '六', '日'] as const;

function daysInMonth(year: number, month: number): number {
  return new Date(utcTime(year, month + 1, 0)).getUTCDate();
}

/** The same day `n` months later, lowered to that month's last day when it has fewer days. */
export function addMonths(s: string, n: number): string {
  const [y, m] = partsOf(s);
  const day = Number.parseInt(s.slice(8, 10), 10) || 1;
  const index = y * 12 + (m - 1) + n;
  const year = Math.floor(index / 12);
  const month = index - year * 12 + 1;
  return `${pad(year, 4)}-${pad(month)}-${pad(Math.min(day, daysInMonth(year, month)))}`;
}

export interface DayRange {
  start: string;
  end: string;
}

/** The first and last day of the period's range that contains the day. */
export function periodRange(period: string, s: string): DayRange {
  const day = addDays(s, 0);
  const [y, m] = partsOf(day);
  switch (period) {
    case 'week': {
      const start = startOfWeek(day);
      return { start, end: addDays(start, 6) };
    }
    case 'month':
      return { start: startOfMonth(day), end: `${day.slice(0, 8)}${pad(daysInMonth(y, m))}` };
    case 'year':
      return { start: `${day.slice(0, 4)}-01-01`, end: `${day.slice(0, 4)}-12-31` };
    default:
      return { start: day, end: day };
  }
}

/** Six weeks of Date strings from the Monday on or before the month's 1st. */
export function monthGrid(month: string): string[] {
  const start = startOfWeek(`${month.slice(0, 7)}-01`);
  return Array.from({ length: 42 }, (_, i) => addDays(start, i));
}

export function weekdayLabels(): string[] {
  return [...WEEKDAY_LABELS];
}

/** "今天", "昨天", "明天", otherwise "MM/DD". */
export function dayLabel(s: string, today: string = toDateStr()): string {
  if (s === today) return '今天';
  if (s === addDays(today, -1)) return '昨天';
  if (s === addDays(today, 1)) return '明天';
  return `${s.slice(5, 7)}/${s.slice(8, 10)}`;
}

/** "2025年3月" for "2025-03". */
export function fmtMonth(month: string): string {
  const [y, m] = partsOf(month);
  return `${y}年${m}月`;
}

/** The month "YYYY-MM" of a Date string. */
export function monthOf(s: string): string {
  return s.slice(0, 7);
}
