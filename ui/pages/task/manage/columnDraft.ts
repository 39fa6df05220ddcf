// The column settings' working copy: moves are written at once, names,
// bindings and retentions only on "保存", one column after another.
import type { BoardColumn, ColumnUpdateBody } from '../../../api/task';

export interface DraftColumn {
  id: string;
  name: string;
  boundStatus: string | null;
  retention: string | null;
}

export interface ColumnChange {
  id: string;
  body: ColumnUpdateBody;
}

export function draftOf(column: BoardColumn): DraftColumn {
  return {
    id: String(column.id),
    name: column.name ?? '',
    boundStatus: column.boundStatus ?? null,
    retention: column.retention ?? null,
  };
}

/** The working copy in board order as the page opens. */
export function draftColumns(columns: readonly BoardColumn[]): DraftColumn[] {
  return [...columns]
    .sort((a, b) => (a.sortOrder ?? 0) - (b.sortOrder ?? 0) || String(a.id).localeCompare(String(b.id)))
    .map(draftOf);
}

/** The column swapped with its neighbour; null at either end. */
export function moveColumn(
  draft: readonly DraftColumn[],
  index: number,
  delta: -1 | 1,
): DraftColumn[] | null {
  const other = index + delta;
  if (index < 0 || index >= draft.length || other < 0 || other >= draft.length) return null;
  const next = [...draft];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

/** The column that takes over a deleted column's tasks: the next one, or the previous for the last. */
export function fallbackColumn(draft: readonly DraftColumn[], index: number): DraftColumn | null {
  if (draft.length < 2) return null;
  return index + 1 < draft.length ? draft[index + 1] : draft[index - 1];
}

/**
 * Per column of the working copy, in its order, the fields that differ from
 * the column's state when the page opened (or when it was added); columns
 * without changes are left out.
 */
export function columnChanges(
  draft: readonly DraftColumn[],
  baseline: ReadonlyMap<string, DraftColumn>,
): ColumnChange[] {
  const changes: ColumnChange[] = [];
  for (const column of draft) {
    const before = baseline.get(column.id);
    const body: ColumnUpdateBody = {};
    if (!before || before.name !== column.name) body.name = column.name;
    if (!before || before.boundStatus !== column.boundStatus) body.boundStatus = column.boundStatus;
    if ((!before || before.retention !== column.retention) && column.retention !== null) {
      body.retention = column.retention;
    }
    if (Object.keys(body).length > 0) changes.push({ id: column.id, body });
  }
  return changes;
}

export interface SaveOutcome {
  /** How many changes were written before the first failure (all of them on success). */
  written: number;
  error: unknown;
  failed: boolean;
}

/** Writes the changes strictly one after the other and stops at the first failure. */
export async function writeColumnChanges(
  changes: readonly ColumnChange[],
  update: (id: string, body: ColumnUpdateBody) => Promise<unknown>,
): Promise<SaveOutcome> {
  let written = 0;
  for (const change of changes) {
    try {
      await update(change.id, change.body);
    } catch (error) {
      return { written, error, failed: true };
    }
    written += 1;
  }
  return { written, error: null, failed: false };
}
