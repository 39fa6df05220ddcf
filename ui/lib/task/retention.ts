// Done tasks fade from the board after a while, depending on their column.
import {
  addDays,
  dayStartMillis,
  startOfMonth,
  startOfWeek,
  toDateStr,
  type Instant,
} from '../calendar/shanghaiDay';

export type RetentionWindow = { kind: 'never' } | { kind: 'all' } | { kind: 'since'; day: string };

export function retentionStart(
  option: string | null | undefined,
  now: Instant = Date.now(),
): RetentionWindow {
  const today = toDateStr(now);
  switch (option) {
    case 'never':
      return { kind: 'never' };
    case 'today':
      return { kind: 'since', day: today };
    case '3d':
      return { kind: 'since', day: addDays(today, -2) };
    case 'week':
      return { kind: 'since', day: startOfWeek(today) };
    case 'month':
      return { kind: 'since', day: startOfMonth(today) };
    default:
      return { kind: 'all' };
  }
}

export interface RetainedTask {
  status?: string | null;
  doneAt?: string | null;
}

export function isVisibleByRetention(
  task: RetainedTask,
  option: string | null | undefined,
  now: Instant = Date.now(),
): boolean {
  if (task.status !== 'done') return true;
  const window = retentionStart(option, now);
  if (window.kind === 'never') return false;
  if (window.kind === 'all') return true;
  if (!task.doneAt) return false;
  const doneDay = toDateStr(task.doneAt);
  return doneDay !== '' && doneDay >= window.day;
}

/** The tasks visible under their own column's retention, in the same order. */
export function filterVisible<T extends RetainedTask & { columnId?: string | null }>(
  tasks: readonly T[],
  columns: readonly { id: string; retention?: string | null }[],
  now: Instant = Date.now(),
): T[] {
  const retentionOf = new Map(columns.map((column) => [String(column.id), column.retention || 'forever']));
  return tasks.filter((task) =>
    isVisibleByRetention(task, retentionOf.get(String(task.columnId ?? '')) ?? 'forever', now),
  );
}

/** Milliseconds until the option's window next moves, at least 1000; null when it never moves. */
export function msToNextBoundary(
  option: string | null | undefined,
  now: Instant = Date.now(),
): number | null {
  const today = toDateStr(now);
  let boundary: string;
  switch (option) {
    case 'today':
    case '3d':
      boundary = addDays(today, 1);
      break;
    case 'week':
      boundary = addDays(startOfWeek(today), 7);
      break;
    case 'month':
      boundary = startOfMonth(addDays(startOfMonth(today), 31));
      break;
    default:
      return null;
  }
  const nowMs = now instanceof Date ? now.getTime() : typeof now === 'number' ? now : Date.parse(now);
  return Math.max(1000, dayStartMillis(boundary) - nowMs);
}
