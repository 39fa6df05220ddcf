// Date formatting and news body clean-up shared by the economic screens.
// Times are shown in the device's own time zone.

function pad2(value: number): string {
  return String(value).padStart(2, '0');
}

function parse(value: string): Date | null {
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** YYYY-MM-DD; empty for no value, the value itself when it is no date-time. */
export function fmtDate(value?: string | null): string {
  if (!value) return '';
  const date = parse(value);
  if (!date) return value;
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** YYYY-MM-DD HH:mm, with the same fallbacks as `fmtDate`. */
export function fmtDateTime(value?: string | null): string {
  if (!value) return '';
  const date = parse(value);
  if (!date) return value;
  return `${fmtDate(value)} ${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

/**
 * News texts arrive with paragraphs set off by runs of ideographic spaces,
 * no-break spaces and trailing blanks; this gives plain lines with at most
 * one blank line between paragraphs.
 */
export function normaliseNewsBody(text?: string | null): string | null | undefined {
  if (!text) return text;
  return text
    .replace(/\u3000+/g, '\n')
    .replace(/\u00a0/g, ' ')
    .replace(/[ \t]+\n/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
