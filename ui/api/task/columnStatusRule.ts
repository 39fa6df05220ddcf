// How a task's board column and status follow each other when either changes,
// the same rules the backend applies.
import type { BoardColumn } from './columns';

export interface ColumnStatusChange {
  isTopLevel: boolean;
  current: { columnId: string | null; status: string | null; doneAt: string | null };
  /** Already checked: a status value, a column of the task's project. */
  given: { columnId?: string; status?: string };
  columns: readonly BoardColumn[];
  now: string;
}

export interface ColumnStatus {
  columnId: string | null;
  status: string | null;
  doneAt: string | null;
}

export function resolveColumnStatus({
  isTopLevel,
  current,
  given,
  columns,
  now,
}: ColumnStatusChange): ColumnStatus {
  let status = given.status ?? current.status;
  let columnId = given.columnId ?? current.columnId;

  if (isTopLevel) {
    const ordered = [...columns].sort(
      (a, b) =>
        Number(a.sortOrder ?? 0) - Number(b.sortOrder ?? 0) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
    );
    const target = ordered.find((column) => column.id === columnId);
    if (given.columnId !== undefined && target?.boundStatus) status = target.boundStatus;
    if (given.status !== undefined && target?.boundStatus !== status) {
      const bound = ordered.find((column) => column.boundStatus === status);
      if (bound) columnId = bound.id;
    }
  }

  const wasDone = current.status === 'done';
  const doneAt = status === 'done' ? (wasDone ? current.doneAt : now) : null;
  return { columnId, status, doneAt };
}
