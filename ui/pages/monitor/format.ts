// Texts and numbers of the monitoring screens. Times are the device's own.

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

/** 1536 → "1.5 KB"; no decimal from 100 upwards ("118 MB"); 0 or absent → "0 B". */
export function formatBytes(bytes: number | null | undefined): string {
  if (!bytes) return '0 B';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value >= 100 ? value.toFixed(0) : value.toFixed(1)} ${BYTE_UNITS[unit]}`;
}

/** 90061 → "1天1小时"; 3599 → "0小时". */
export function formatUptime(seconds: unknown): string {
  const s = typeof seconds === 'number' && Number.isFinite(seconds) ? seconds : 0;
  const days = Math.floor(s / 86400);
  const hours = Math.floor((s % 86400) / 3600);
  return days > 0 ? `${days}天${hours}小时` : `${hours}小时`;
}

/** Share of `total` in percent, capped at 100; 0 when the total is not above 0. */
export function percentOf(used: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min((used / total) * 100, 100);
}

/** The fill of a meter: non-numbers count as 0, clamped to 0..100. */
export function meterPercent(value: unknown): number {
  const n = typeof value === 'number' && Number.isFinite(value) ? value : 0;
  return Math.min(Math.max(n, 0), 100);
}

/** From this share on a meter is drawn in the danger colour. */
export const METER_ALERT_PERCENT = 80;

const twoDigits = (n: number) => String(n).padStart(2, '0');

/** "HH:mm" of a date-time text; the text itself when it does not parse. */
export function clockTime(text: string | null | undefined): string {
  if (!text) return '';
  const time = new Date(text);
  if (Number.isNaN(time.getTime())) return text;
  return `${twoDigits(time.getHours())}:${twoDigits(time.getMinutes())}`;
}

/** One decimal with halves towards +∞ (21.25 → 21.3, −2.25 → −2.2); null/absent → null. */
export function round1(value: number | null | undefined): number | null {
  if (value === null || value === undefined || !Number.isFinite(value)) return null;
  // Math.round rounds halves up; the epsilon keeps 21.25 (stored as
  // 21.2499…) a half.
  return Math.round(value * 10 + 1e-9) / 10;
}

/** round1 as text, empty when there is no value. */
export function round1Text(value: number | null | undefined): string {
  const rounded = round1(value);
  return rounded === null ? '' : String(rounded);
}

const NETWORK_FAILURE = /fetch failed|network|ECONN|ETIMEDOUT|timeout|socket|getaddrinfo|ENOTFOUND|aborted/i;

/** A backend error that tells a network problem, not a lapsed authorisation. */
export function isNetworkFailure(lastError: string | null | undefined): boolean {
  return NETWORK_FAILURE.test(lastError ?? '');
}
