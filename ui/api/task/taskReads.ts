// Reading tasks: a project's board, one task, and pages of archived tasks.
import { filterVisible } from '../../lib/task/retention';
import type { TaskRecord } from '../../lib/powersync/schema';
import { readColumns, type BoardColumn } from './columns';
import { database, fail, idText, textOf } from './conventions';
import { ARCHIVED_PAGE_DEFAULT, ARCHIVED_PAGE_MAX } from './limits';
import { readShapedTask, shapeWithChildren, type TaskItem } from './taskShape';

export const NO_TASK = '任务不存在或无权限';

export interface TaskListAnswer {
  items: TaskItem[];
  columns: BoardColumn[];
  total: number;
}

export async function list(projectId: string): Promise<TaskListAnswer> {
  const db = database();
  const project = idText(projectId);
  const columns = await readColumns(db, project);
  const rows = await db.getAll<TaskRecord>(
    `SELECT * FROM Task WHERE projectId = ? AND parentId IS NULL AND archived = 0
     ORDER BY sortOrder, createdAt, id`,
    [project],
  );
  const shaped = await shapeWithChildren(db, rows, new Map([[project, columns]]));
  return { items: filterVisible(shaped, columns), columns, total: shaped.length };
}

export async function detail(id: string): Promise<{ item: TaskItem }> {
  const item = await readShapedTask(database(), idText(id));
  return { item: item ?? fail(NO_TASK) };
}

export interface ArchivedListParams {
  keyword?: string | null;
  kind?: string | null;
  columnId?: string | null;
  from?: string | null;
  to?: string | null;
  limit?: number | string | null;
  cursor?: string | null;
}

export interface ArchivedPage {
  items: TaskItem[];
  nextCursor: string | null;
}

function pageLimit(value: unknown): number {
  const n = Math.trunc(Number(value ?? ARCHIVED_PAGE_DEFAULT));
  if (!Number.isFinite(n) || n === 0) return ARCHIVED_PAGE_DEFAULT;
  return Math.min(ARCHIVED_PAGE_MAX, Math.max(1, n));
}

export async function archivedList(
  projectId: string,
  params: ArchivedListParams = {},
): Promise<ArchivedPage> {
  const db = database();
  const project = idText(projectId);
  const columns = await readColumns(db, project);
  const limit = pageLimit(params.limit);

  // Every value is bound; the keyword is a LIKE pattern whose "%" and "_" stay wildcards.
  const where = ['projectId = ?', 'archived = 1', 'parentId IS NULL'];
  const args: unknown[] = [project];
  const keyword = textOf(params.keyword).trim();
  if (keyword !== '') {
    where.push('title LIKE ?');
    args.push(`%${keyword}%`);
  }
  for (const field of ['kind', 'columnId'] as const) {
    const value = textOf(params[field]);
    if (value !== '') {
      where.push(`${field} = ?`);
      args.push(value);
    }
  }
  const from = textOf(params.from);
  if (from !== '') {
    // Includes the first second of the day: stamps carry milliseconds.
    where.push('archivedAt >= ?');
    args.push(`${from}T00:00:00.000Z`);
  }
  const to = textOf(params.to);
  if (to !== '') {
    where.push('archivedAt <= ?');
    args.push(`${to}T23:59:59.999Z`);
  }
  const cursor = textOf(params.cursor);
  const bar = cursor.indexOf('|');
  if (bar >= 0) {
    where.push('(archivedAt < ? OR (archivedAt = ? AND id < ?))');
    const archivedAt = cursor.slice(0, bar);
    args.push(archivedAt, archivedAt, cursor.slice(bar + 1));
  }

  const rows = await db.getAll<TaskRecord>(
    `SELECT * FROM Task WHERE ${where.join(' AND ')} ORDER BY archivedAt DESC, id DESC LIMIT ?`,
    [...args, limit + 1],
  );
  const page = rows.slice(0, limit);
  const last = page[page.length - 1];
  return {
    items: await shapeWithChildren(db, page, new Map([[project, columns]])),
    nextCursor: rows.length > limit ? `${last.archivedAt ?? ''}|${last.id}` : null,
  };
}
