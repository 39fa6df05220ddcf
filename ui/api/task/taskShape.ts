// The task shape every task operation answers with. Everything a page of
// tasks needs beyond its rows (columns, member names, task members, tags) is
// read in one set-based query each, never once per task.
import type { SqlReader } from '../../lib/db/database';
import type { TaskRecord } from '../../lib/powersync/schema';
import { readColumnsOfProjects, type BoardColumn } from './columns';
import { IN_ID_ARRAY, idArray, readJsonList } from './conventions';
import { readMemberNames, readUserNames } from './users';

export interface ExtraEntry {
  label: string;
  value: string;
  url: string;
}

export interface TaskPerson {
  userId: string;
  name: string;
}

export interface TaskAssignee {
  id: string;
  name: string;
}

export type TaskItem = Omit<TaskRecord, 'extras'> & {
  extras: ExtraEntry[];
  column: BoardColumn | null;
  assignee: TaskAssignee | null;
  members: TaskPerson[];
  tags: string[];
  children?: TaskItem[];
};

function groupBy<T, V>(rows: readonly T[], key: (row: T) => string, value: (row: T) => V): Map<string, V[]> {
  const groups = new Map<string, V[]>();
  for (const row of rows) {
    const k = key(row);
    const list = groups.get(k);
    if (list) list.push(value(row));
    else groups.set(k, [value(row)]);
  }
  return groups;
}

/**
 * Shapes task rows, which it takes over: callers pass rows they have just
 * read. `knownColumns` holds the board columns of projects the caller has
 * read already, so they are not read again.
 */
export async function shapeTasks(
  db: SqlReader,
  rows: readonly TaskRecord[],
  knownColumns: ReadonlyMap<string, BoardColumn[]> = new Map(),
): Promise<TaskItem[]> {
  if (rows.length === 0) return [];
  const projectIds = new Set(rows.map((row) => row.projectId ?? ''));
  const taskIds = rows.map((row) => row.id);

  const missing = [...projectIds].filter((id) => !knownColumns.has(id));
  const columnsByProject = new Map(knownColumns);
  if (missing.length > 0) {
    const read = await readColumnsOfProjects(db, missing);
    for (const id of missing) columnsByProject.set(id, read.get(id) ?? []);
  }
  const columnById = new Map<string, Map<string, BoardColumn>>();
  for (const [projectId, columns] of columnsByProject) {
    columnById.set(projectId, new Map(columns.map((column) => [column.id, column])));
  }

  const memberNames = await readMemberNames(db, projectIds);
  const taskMembers = await db.getAll<{ taskId: string; userId: string | null }>(
    `SELECT taskId, userId FROM TaskMember WHERE taskId ${IN_ID_ARRAY}`,
    [idArray(taskIds)],
  );
  const userNames = await readUserNames(
    db,
    taskMembers.map((row) => row.userId ?? ''),
  );
  const tags = await db.getAll<{ taskId: string; name: string | null }>(
    `SELECT taskId, name FROM TaskTag WHERE taskId ${IN_ID_ARRAY}`,
    [idArray(taskIds)],
  );
  const membersOf = groupBy(
    taskMembers,
    (row) => row.taskId,
    (row): TaskPerson => ({
      userId: row.userId ?? '',
      name: userNames.get(row.userId ?? '') ?? row.userId ?? '',
    }),
  );
  const tagsOf = groupBy(
    tags,
    (row) => row.taskId,
    (row) => row.name ?? '',
  );

  // The rows are fresh from the database and ours alone: shape them in place.
  return rows.map((row) => {
    const projectId = row.projectId ?? '';
    const assigneeId = row.assigneeId ?? '';
    const item = row as unknown as TaskItem;
    item.extras = readJsonList(row.extras) as ExtraEntry[];
    item.column = columnById.get(projectId)?.get(row.columnId ?? '') ?? null;
    item.assignee =
      assigneeId === ''
        ? null
        : { id: assigneeId, name: memberNames.get(projectId)?.get(assigneeId) ?? assigneeId };
    item.members = membersOf.get(row.id) ?? [];
    item.tags = tagsOf.get(row.id) ?? [];
    return item;
  });
}

/** Top-level task rows shaped, each with its sub-tasks (archived ones included) as `children`. */
export async function shapeWithChildren(
  db: SqlReader,
  parents: readonly TaskRecord[],
  knownColumns?: ReadonlyMap<string, BoardColumn[]>,
): Promise<TaskItem[]> {
  if (parents.length === 0) return [];
  const children = await db.getAll<TaskRecord>(
    `SELECT * FROM Task WHERE parentId ${IN_ID_ARRAY} ORDER BY sortOrder, id`,
    [idArray(parents.map((row) => row.id))],
  );
  const shaped = await shapeTasks(db, [...parents, ...children], knownColumns);
  const childrenOf = groupBy(
    shaped.slice(parents.length),
    (child) => child.parentId ?? '',
    (child) => child,
  );
  return shaped
    .slice(0, parents.length)
    .map((task) => ({ ...task, children: childrenOf.get(task.id) ?? [] }));
}

/** One task by id, shaped without children, or null. */
export async function readShapedTask(db: SqlReader, id: string): Promise<TaskItem | null> {
  const row = await db.getOptional<TaskRecord>('SELECT * FROM Task WHERE id = ?', [id]);
  if (!row) return null;
  const [shaped] = await shapeTasks(db, [row]);
  return shaped;
}
