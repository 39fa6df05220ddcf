// Turns a batch of queued local changes into the operations of
// POST /powersync/upload: every insert and update as a "PUT" carrying the
// whole row as it is now, every deletion as a "DELETE".

/** One queued change, as the sync client hands it out. */
export interface QueuedChange {
  op: string; // PUT, PATCH or DELETE
  table: string;
  id: string;
  opData?: Record<string, unknown>;
}

export interface UploadOp {
  id: string;
  table: string;
  op: 'PUT' | 'DELETE';
  uuid: string;
  data: Record<string, unknown>;
}

export interface RowReader {
  getOptional<T>(sql: string, params?: unknown[]): Promise<T | null>;
}

const quoteIdentifier = (name: string) => `"${name.replace(/"/g, '""')}"`;

/**
 * A deleted row sends the change's own data. Any other change sends the
 * whole current row; when the row is gone by now (deleted later in the
 * queue) or cannot be read, the change's own data.
 */
export async function buildUploadOps(
  changes: readonly QueuedChange[],
  reader: RowReader,
): Promise<UploadOp[]> {
  const ops: UploadOp[] = [];
  for (const [index, change] of changes.entries()) {
    const isDelete = change.op === 'DELETE';
    let data: Record<string, unknown> = change.opData ?? {};
    if (!isDelete) {
      try {
        const row = await reader.getOptional<Record<string, unknown>>(
          `SELECT * FROM ${quoteIdentifier(change.table)} WHERE id = ?`,
          [change.id],
        );
        if (row) data = row;
      } catch {
        // keep the change's own data
      }
    }
    ops.push({
      id: String(index),
      table: change.table,
      op: isDelete ? 'DELETE' : 'PUT',
      uuid: change.id,
      data,
    });
  }
  return ops;
}

/** The entries of an upload answer's `results` whose `ok` is false; none when `results` is missing. */
export function failedResults(answer: unknown): unknown[] {
  if (typeof answer !== 'object' || answer === null) return [];
  const results = (answer as { results?: unknown }).results;
  if (!Array.isArray(results)) return [];
  return results.filter(
    (result) => typeof result === 'object' && result !== null && (result as { ok?: unknown }).ok === false,
  );
}
