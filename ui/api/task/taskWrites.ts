// Creating, changing, ordering and deleting tasks.
import { isTaskStatus } from '../../lib/task/labels';
import type { SqlExecutor } from '../../lib/db/database';
import type { TaskRecord } from '../../lib/powersync/schema';
import { readColumns } from './columns';
import { resolveColumnStatus } from './columnStatusRule';
import {
  currentUser,
  database,
  fail,
  fieldsOf,
  idText,
  isPresent,
  newId,
  nowStamp,
  textOf,
} from './conventions';
import { NO_TASK } from './taskReads';
import { readShapedTask, type TaskItem } from './taskShape';
import {
  checkTitle,
  keptMembers,
  normExtras,
  normKind,
  normSortOrder,
  parseMarkDate,
  tagsOnCreate,
  tagsOnUpdate,
} from './taskValues';
import { readMemberSet } from './users';

export interface TaskCreateBody {
  title: string;
  description?: string | null;
  kind?: string | null;
  markDate?: string | null;
  parentId?: string | null;
  assigneeId?: string | null;
  memberIds?: string[];
  tags?: string[];
}

export interface TaskUpdateBody {
  title?: string;
  description?: string | null;
  kind?: string | null;
  markDate?: string | null;
  extras?: unknown[];
  sortOrder?: number;
  assigneeId?: string | null;
  columnId?: string;
  status?: string;
  parentId?: string | null;
  memberIds?: string[];
  tags?: string[];
}

const NOT_A_MEMBER = '负责人必须是项目成员';

export async function insertTaskPeople(
  tx: SqlExecutor,
  taskId: string,
  memberIds: readonly string[],
  tags: readonly string[],
): Promise<void> {
  for (const userId of memberIds) {
    await tx.execute('INSERT INTO TaskMember (id, uuid, taskId, userId) VALUES (?, ?, ?, ?)', [
      newId(),
      newId(),
      taskId,
      userId,
    ]);
  }
  for (const name of tags) {
    await tx.execute('INSERT INTO TaskTag (id, uuid, taskId, name) VALUES (?, ?, ?, ?)', [
      newId(),
      newId(),
      taskId,
      name,
    ]);
  }
}

/** Fails unless the task is a top-level task of the project. */
function checkParent(parent: TaskRecord, projectId: string | null): void {
  if (parent.projectId !== projectId) fail('子任务必须与父任务同项目');
  if (parent.parentId) fail('仅支持一级子任务');
}

export async function create(projectId: string, body: TaskCreateBody): Promise<{ item: TaskItem }> {
  const user = currentUser();
  const db = database();
  const project = idText(projectId);
  const given = fieldsOf(body);
  const title = checkTitle(given.title);
  const markDate = parseMarkDate(given.markDate);
  const columns = await readColumns(db, project);
  if (columns.length === 0) fail('项目没有可用的看板列');

  const parentId = idText(given.parentId);
  if (parentId !== '') {
    const parent = await db.getOptional<TaskRecord>('SELECT * FROM Task WHERE id = ?', [parentId]);
    if (!parent) fail('父任务不存在');
    checkParent(parent, project);
  }

  const memberSet = await readMemberSet(db, project);
  let assigneeId: string | null;
  if (!isPresent(given, 'assigneeId')) assigneeId = memberSet.has(user) ? user : null;
  else if (given.assigneeId === null || given.assigneeId === '') assigneeId = null;
  else {
    assigneeId = idText(given.assigneeId);
    if (!memberSet.has(assigneeId)) fail(NOT_A_MEMBER);
  }
  const memberIds = Array.isArray(given.memberIds) ? keptMembers(given.memberIds, memberSet) : [];
  const tags = tagsOnCreate(given.tags);

  const column = columns[0];
  const id = newId();
  const t = nowStamp();
  await db.writeTransaction(async (tx) => {
    await tx.execute(
      `INSERT INTO Task (id, uuid, projectId, columnId, parentId, title, description, kind, markDate, status, doneAt,
       assigneeId, creatorId, extras, sortOrder, number, archived, archivedAt, archiveSource, createdAt, updatedAt)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, '[]', 0, NULL, 0, NULL, NULL, ?, ?)`,
      [
        id,
        id,
        project,
        column.id,
        parentId || null,
        title,
        textOf(given.description),
        normKind(given.kind),
        markDate,
        column.boundStatus || 'todo',
        assigneeId,
        user,
        t,
        t,
      ],
    );
    await insertTaskPeople(tx, id, memberIds, tags);
  });
  return { item: (await readShapedTask(db, id))! };
}

export async function update(id: string, body: TaskUpdateBody): Promise<{ item: TaskItem }> {
  const db = database();
  const task = await db.getOptional<TaskRecord>('SELECT * FROM Task WHERE id = ?', [idText(id)]);
  if (!task) fail(NO_TASK);
  const columns = await readColumns(db, task.projectId ?? '');
  const memberSet = await readMemberSet(db, task.projectId ?? '');
  const given = fieldsOf(body);
  const changes = new Map<string, unknown>();
  const t = nowStamp();

  if (isPresent(given, 'title')) changes.set('title', checkTitle(given.title));
  if (isPresent(given, 'description')) changes.set('description', textOf(given.description));
  if (isPresent(given, 'kind')) changes.set('kind', normKind(given.kind));
  if (isPresent(given, 'markDate')) changes.set('markDate', parseMarkDate(given.markDate));
  if (isPresent(given, 'extras')) changes.set('extras', JSON.stringify(normExtras(given.extras)));
  if (isPresent(given, 'sortOrder')) changes.set('sortOrder', normSortOrder(given.sortOrder));
  if (isPresent(given, 'assigneeId')) {
    const assigneeId = idText(given.assigneeId);
    if (assigneeId !== '' && !memberSet.has(assigneeId)) fail(NOT_A_MEMBER);
    changes.set('assigneeId', assigneeId || null);
  }

  const hasStatus = isPresent(given, 'status');
  const hasColumn = isPresent(given, 'columnId');
  if (hasStatus && !isTaskStatus(given.status)) fail('任务状态取值非法');
  if (hasColumn && !columns.some((column) => column.id === idText(given.columnId))) fail('看板列不存在');
  if (hasStatus || hasColumn) {
    const resolved = resolveColumnStatus({
      isTopLevel: !task.parentId,
      current: { columnId: task.columnId, status: task.status, doneAt: task.doneAt },
      given: {
        ...(hasColumn ? { columnId: idText(given.columnId) } : {}),
        ...(hasStatus ? { status: given.status as string } : {}),
      },
      columns,
      now: t,
    });
    changes.set('columnId', resolved.columnId);
    changes.set('status', resolved.status);
    changes.set('doneAt', resolved.doneAt);
  }

  if (isPresent(given, 'parentId')) {
    const parentId = idText(given.parentId);
    if (parentId !== '') {
      if (parentId === task.id) fail('不能成为自己的子任务');
      const parent = await db.getOptional<TaskRecord>('SELECT * FROM Task WHERE id = ?', [parentId]);
      if (!parent) fail('目标任务不存在');
      checkParent(parent, task.projectId);
      const child = await db.getOptional('SELECT id FROM Task WHERE parentId = ? LIMIT 1', [task.id]);
      if (child) fail('该任务已有子任务，不能成为子任务');
    }
    changes.set('parentId', parentId || null);
  }

  const memberIds = Array.isArray(given.memberIds) ? keptMembers(given.memberIds, memberSet) : null;
  const tags = Array.isArray(given.tags) ? tagsOnUpdate(given.tags) : null;

  if (changes.size > 0 || memberIds || tags) {
    await db.writeTransaction(async (tx) => {
      if (changes.size > 0) {
        // Column names come from the fixed fields above; every value is bound.
        const columnsSql = [...changes.keys()].map((column) => `${column} = ?`).join(', ');
        await tx.execute(`UPDATE Task SET ${columnsSql}, updatedAt = ? WHERE id = ?`, [
          ...changes.values(),
          t,
          task.id,
        ]);
      }
      if (memberIds) await tx.execute('DELETE FROM TaskMember WHERE taskId = ?', [task.id]);
      if (tags) await tx.execute('DELETE FROM TaskTag WHERE taskId = ?', [task.id]);
      await insertTaskPeople(tx, task.id, memberIds ?? [], tags ?? []);
    });
  }
  return { item: (await readShapedTask(db, task.id))! };
}

/** The listed tasks are ordered wherever they belong; the project only names the screen's context. */
export async function reorder(_projectId: string, ids: readonly string[]): Promise<{ ok: true }> {
  const order = Array.isArray(ids) ? ids.map(idText).filter((id) => id !== '') : [];
  if (order.length === 0) fail('ids 不能为空');
  const t = nowStamp();
  await database().writeTransaction(async (tx) => {
    for (const [position, id] of order.entries()) {
      await tx.execute('UPDATE Task SET sortOrder = ?, updatedAt = ? WHERE id = ?', [position, t, id]);
    }
  });
  return { ok: true };
}

export async function remove(id: string): Promise<{ ok: true; deletedSubtasks: number }> {
  const db = database();
  const task = await db.getOptional<TaskRecord>('SELECT id FROM Task WHERE id = ?', [idText(id)]);
  if (!task) fail(NO_TASK);
  const { n } = await db.get<{ n: number }>('SELECT COUNT(*) AS n FROM Task WHERE parentId = ?', [task.id]);
  await db.writeTransaction(async (tx) => {
    const family = 'taskId = ? OR taskId IN (SELECT id FROM Task WHERE parentId = ?)';
    await tx.execute(`DELETE FROM TaskMember WHERE ${family}`, [task.id, task.id]);
    await tx.execute(`DELETE FROM TaskTag WHERE ${family}`, [task.id, task.id]);
    await tx.execute('DELETE FROM Task WHERE parentId = ?', [task.id]);
    await tx.execute('DELETE FROM Task WHERE id = ?', [task.id]);
  });
  return { ok: true, deletedSubtasks: n };
}
