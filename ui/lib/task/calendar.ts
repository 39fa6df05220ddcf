// The task module's calendar: days counted in Asia/Shanghai, which keeps
// UTC+8 all year, so a fixed offset gives the same days as the zone rules.

export const TZ = 'Asia/Shanghai';
const OFFSET_MS = 8 * 60 * 60 * 1000;

export type Instant = Date | number | string;

function millisOf(instant: Instant): number {
  if (instant instanceof Date) return instant.getTime();
  if (typeof instant === 'number') return instant;
  return Date.parse(instant);
}

function formatUtcDay(date: Date): string {
  const year = date.getUTCFullYear();
  const pad = (n: number, width = 2) => String(n).padStart(width, '0');
  return `${pad(year, 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
}

/** The day of the instant in Asia/Shanghai; empty text for an instant that does not parse. */
export function toDateStr(instant: Instant = Date.now()): string {
  const ms = millisOf(instant);
  if (!Number.isFinite(ms)) return '';
  return formatUtcDay(new Date(ms + OFFSET_MS));
}

/** The date string as a UTC midnight; a missing month or day counts as 1. */
function dayToDate(day: string): Date {
  const [year, month, date] = day.split('-').map((part) => Number.parseInt(part, 10));
  const d = new Date(0);
  d.setUTCFullYear(year, (Number.isFinite(month) ? month : 1) - 1, Number.isFinite(date) ? date : 1);
  return d;
}

export function addDays(day: string, n: number): string {
  const d = dayToDate(day);
  d.setUTCDate(d.getUTCDate() + n);
  return formatUtcDay(d);
}

/** The Monday on or before the day. */
export function startOfWeek(day: string): string {
  const weekday = (dayToDate(day).getUTCDay() + 6) % 7;
  return addDays(day, -weekday);
}

export function startOfMonth(day: string): string {
  return `${day.slice(0, 8)}01`;
}

/** The instant of 00:00 at UTC+08:00 on the day. */
export function dayStartMillis(day: string): number {
  return dayToDate(day).getTime() - OFFSET_MS;
}
