// Checks and normal forms of the values a task operation receives.
import { cutText } from '../../lib/task/text';
import { fail, idText, textOf } from './conventions';
import { MAX_EXTRA_LABEL, MAX_KIND, MAX_TAG, MAX_TAGS_ON_UPDATE, MAX_TITLE } from './limits';
import type { ExtraEntry } from './taskShape';

export function checkTitle(value: unknown): string {
  const title = textOf(value).trim();
  if (title === '') fail('任务标题不能为空');
  if (title.length > MAX_TITLE) fail(`任务标题不能超过 ${MAX_TITLE} 字`);
  return title;
}

/** Trimmed and cut; null when empty. */
export function normKind(value: unknown): string | null {
  const kind = cutText(textOf(value).trim(), MAX_KIND);
  return kind === '' ? null : kind;
}

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})T\d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?(Z|[+-]\d{2}:\d{2})$/;

function isRealDay(year: string, month: string, day: string): boolean {
  const d = new Date(0);
  d.setUTCFullYear(Number(year), Number(month) - 1, Number(day));
  return (
    d.getUTCFullYear() === Number(year) &&
    d.getUTCMonth() === Number(month) - 1 &&
    d.getUTCDate() === Number(day)
  );
}

/**
 * A time mark as the stored date-time (UTC, milliseconds, Z). Accepts a day
 * "YYYY-MM-DD" (its 00:00 UTC) or an ISO date-time with Z or an offset; null
 * or empty text gives null.
 */
export function parseMarkDate(value: unknown): string | null {
  if (value === null || value === undefined || value === '') return null;
  if (typeof value === 'string') {
    const day = DATE.exec(value);
    if (day && isRealDay(day[1], day[2], day[3])) return `${value}T00:00:00.000Z`;
    const dateTime = DATE_TIME.exec(value);
    if (dateTime && isRealDay(dateTime[1], dateTime[2], dateTime[3])) {
      const ms = Date.parse(value);
      if (Number.isFinite(ms)) return new Date(ms).toISOString();
    }
  }
  return fail('时间标记格式非法');
}

export function normExtras(value: unknown): ExtraEntry[] {
  if (!Array.isArray(value)) fail('扩展信息格式非法');
  return value.map((entry: unknown) => {
    const e = typeof entry === 'object' && entry !== null ? (entry as Record<string, unknown>) : {};
    return { label: cutText(textOf(e.label), MAX_EXTRA_LABEL), value: textOf(e.value), url: textOf(e.url) };
  });
}

/** Tags of a new task: every non-empty one, cut, in order. */
export function tagsOnCreate(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.map((tag: unknown) => cutText(textOf(tag), MAX_TAG)).filter((tag) => tag !== '');
}

/** Tags replacing a task's tags: trimmed, empty ones dropped, the first ten, each cut. */
export function tagsOnUpdate(value: unknown[]): string[] {
  return value
    .map((tag: unknown) => textOf(tag).trim())
    .filter((tag) => tag !== '')
    .slice(0, MAX_TAGS_ON_UPDATE)
    .map((tag) => cutText(tag, MAX_TAG));
}

/** The ids of the list that belong to the member set, as text, in order, each once. */
export function keptMembers(value: unknown[], memberSet: ReadonlySet<string>): string[] {
  return [...new Set(value.map(idText))].filter((id) => memberSet.has(id));
}

/** A sort order: the number given, 0 when it is not a number. */
export function normSortOrder(value: unknown): number {
  const n =
    typeof value === 'number'
      ? value
      : typeof value === 'string' && value.trim() !== ''
        ? Number(value)
        : NaN;
  return Number.isFinite(n) ? Math.trunc(n) : 0;
}
