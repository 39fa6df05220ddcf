// Board columns in board order: sortOrder ascending, then id as text.
import type { SqlReader } from '../../lib/db/database';
import type { BoardColumnRecord } from '../../lib/powersync/schema';
import { IN_ID_ARRAY, idArray } from './conventions';

export type BoardColumn = BoardColumnRecord;

const BOARD_ORDER = 'ORDER BY sortOrder, id';

export function readColumns(db: SqlReader, projectId: string): Promise<BoardColumn[]> {
  return db.getAll<BoardColumn>(`SELECT * FROM BoardColumn WHERE projectId = ? ${BOARD_ORDER}`, [projectId]);
}

/** The columns of several projects, each project's list in board order. */
export async function readColumnsOfProjects(
  db: SqlReader,
  projectIds: Iterable<string>,
): Promise<Map<string, BoardColumn[]>> {
  const byProject = new Map<string, BoardColumn[]>();
  const rows = await db.getAll<BoardColumn>(
    `SELECT * FROM BoardColumn WHERE projectId ${IN_ID_ARRAY} ${BOARD_ORDER}`,
    [idArray(projectIds)],
  );
  for (const row of rows) {
    const key = row.projectId ?? '';
    const list = byProject.get(key);
    if (list) list.push(row);
    else byProject.set(key, [row]);
  }
  return byProject;
}
