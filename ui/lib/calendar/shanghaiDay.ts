// The app's calendar day: Date strings "YYYY-MM-DD" counted in Asia/Shanghai
// whatever the machine's zone. Shanghai has kept UTC+8 all year since 1991,
// and the backend cuts its days with the same fixed offset, so a day here is
// the day the backend means. Day arithmetic works on the calendar date alone
// (midnight UTC), so no zone or daylight-saving shift can move a day.

export const TZ = 'Asia/Shanghai';

export type Instant = Date | number | string;

const OFFSET_MS = 8 * 60 * 60 * 1000;
const DAY_MS = 24 * 60 * 60 * 1000;

export function pad(n: number, width = 2): string {
  return String(n).padStart(width, '0');
}

/** Year, month (1..12) and day of a Date string; a missing or zero month or day counts as 1. */
export function partsOf(s: string): [number, number, number] {
  const [y, m, d] = s.split('-').map((part) => Number.parseInt(part, 10));
  return [y, Number.isFinite(m) && m > 0 ? m : 1, Number.isFinite(d) && d > 0 ? d : 1];
}

/** The UTC-midnight time value of a calendar date (months and days may overflow). */
export function utcTime(year: number, month: number, day: number): number {
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  return date.getTime();
}

function formatUtc(time: number): string {
  const date = new Date(time);
  return `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
}

function millisOf(instant: Instant): number {
  if (instant instanceof Date) return instant.getTime();
  if (typeof instant === 'number') return instant;
  return Date.parse(instant);
}

/** The Shanghai day of an instant (default now); empty text when it does not parse. */
export function toDateStr(instant: Instant = Date.now()): string {
  const ms = millisOf(instant);
  if (!Number.isFinite(ms)) return '';
  return formatUtc(ms + OFFSET_MS);
}

/** The instant of 00:00 in Shanghai on the day. */
export function dayStartMillis(s: string): number {
  const [y, m, d] = partsOf(s);
  return utcTime(y, m, d) - OFFSET_MS;
}

export function addDays(s: string, n: number): string {
  const [y, m, d] = partsOf(s);
  return formatUtc(utcTime(y, m, d) + n * DAY_MS);
}

/** The Monday on or before the day. */
export function startOfWeek(s: string): string {
  const [y, m, d] = partsOf(s);
  const weekdayFromMonday = (new Date(utcTime(y, m, d)).getUTCDay() + 6) % 7;
  return addDays(s, -weekdayFromMonday);
}

export function startOfMonth(s: string): string {
  return `${s.slice(0, 8)}01`;
}
