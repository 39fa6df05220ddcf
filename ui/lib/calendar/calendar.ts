// The check-in module's calendar: Date strings "YYYY-MM-DD" and months
// "YYYY-MM" counted in Asia/Shanghai whatever the machine's zone, Monday
// first. Day arithmetic works on the calendar date alone (midnight UTC), so
// no zone or daylight-saving shift can move a day.

export const TZ = 'Asia/Shanghai';

export type Period = 'day' | 'week' | 'month' | 'year';

export const PERIOD_LABEL: Record<Period, string> = {
  day: '每天',
  week: '每周',
  month: '每月',
  year: '每年',
};

export const PERIODS: readonly Period[] = ['day', 'week', 'month', 'year'];

const WEEKDAY_LABELS = ['一', '二', '三', '四', '五', '六', '日'] as const;
const DAY_MS = 24 * 60 * 60 * 1000;

let shanghaiParts: Intl.DateTimeFormat | undefined;

function pad(n: number, width = 2): string {
  return String(n).padStart(width, '0');
}

/** Year, month (1..12) and day of a Date string; a missing month or day counts as 1. */
function partsOf(s: string): [number, number, number] {
  const [y, m, d] = s.split('-').map((part) => Number.parseInt(part, 10));
  return [y, Number.isFinite(m) && m > 0 ? m : 1, Number.isFinite(d) && d > 0 ? d : 1];
}

/** The UTC-midnight time value of a calendar date (months and days may overflow). */
function utcTime(year: number, month: number, day: number): number {
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  return date.getTime();
}

function formatUtc(time: number): string {
  const date = new Date(time);
  return `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
}

function daysInMonth(year: number, month: number): number {
  return new Date(utcTime(year, month + 1, 0)).getUTCDate();
}

/** The calendar day in Asia/Shanghai of an instant (default now); empty text when it does not parse. */
export function toDateStr(t: number | string | Date = Date.now()): string {
  const time = t instanceof Date ? t.getTime() : typeof t === 'number' ? t : new Date(t).getTime();
  if (!Number.isFinite(time)) return '';
  shanghaiParts ??= new Intl.DateTimeFormat('en-US', {
    timeZone: TZ,
    year: 'numeric',
    month: 'numeric',
    day: 'numeric',
  });
  const parts = shanghaiParts.formatToParts(time);
  const part = (type: Intl.DateTimeFormatPartTypes) => Number(parts.find((p) => p.type === type)?.value);
  return `${pad(part('year'), 4)}-${pad(part('month'))}-${pad(part('day'))}`;
}

export function addDays(s: string, n: number): string {
  const [y, m, d] = partsOf(s);
  return formatUtc(utcTime(y, m, d) + n * DAY_MS);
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

/** The Monday on or before the day. */
export function startOfWeek(s: string): string {
  const [y, m, d] = partsOf(s);
  const weekdayFromMonday = (new Date(utcTime(y, m, d)).getUTCDay() + 6) % 7;
  return addDays(s, -weekdayFromMonday);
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
      return { start: `${day.slice(0, 8)}01`, end: `${day.slice(0, 8)}${pad(daysInMonth(y, m))}` };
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
