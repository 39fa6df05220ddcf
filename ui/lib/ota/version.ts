// Version numbers and build identifiers as the update server and the
// updater write them.

/** The decimal numbers of a version text: "v1.10.3" → [1, 10, 3]; "0.2.0-ota" → [0, 2, 0]. */
export function parseVersionFields(text: string | null | undefined): number[] {
  return (text ?? '')
    .trim()
    .split(/\D+/)
    .filter((piece) => piece !== '')
    .map((piece) => Number.parseInt(piece, 10));
}

/** 1 when a is newer, -1 when older, 0 when equal; a missing field counts as 0. */
export function compareVersion(a: string | null | undefined, b: string | null | undefined): 1 | -1 | 0 {
  const left = parseVersionFields(a);
  const right = parseVersionFields(b);
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x !== y) return x > y ? 1 : -1;
  }
  return 0;
}

const BEIJING_OFFSET_MS = 8 * 60 * 60 * 1000;

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

/**
 * A build identifier YYYYMMDDHHmmss (Beijing time) from a 14-digit text, a
 * "seq-" folder name, or milliseconds since 1970 (number or text); "" when
 * the value says nothing usable.
 */
export function fmtBuildId(value: string | number | null | undefined): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') {
    if (value.startsWith('seq-')) return fmtBuildId(value.slice(4));
    if (/^\d{14}$/.test(value)) return value;
  }
  const ms = typeof value === 'number' ? value : value.trim() === '' ? NaN : Number(value);
  if (!Number.isFinite(ms) || ms <= 0) return '';
  const beijing = new Date(ms + BEIJING_OFFSET_MS);
  if (Number.isNaN(beijing.getTime())) return '';
  const year = beijing.getUTCFullYear();
  if (year > 9999) return '';
  return (
    String(year).padStart(4, '0') +
    twoDigits(beijing.getUTCMonth() + 1) +
    twoDigits(beijing.getUTCDate()) +
    twoDigits(beijing.getUTCHours()) +
    twoDigits(beijing.getUTCMinutes()) +
    twoDigits(beijing.getUTCSeconds())
  );
}
