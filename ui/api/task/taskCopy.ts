// Copying a task with its sub-tasks into another project. People who are not
// members of the target are left out and reported.
import type { TaskRecord } from '../../lib/powersync/schema';
import { readColumns, type BoardColumn } from './columns';
import { currentUser, database, fail, idText, newId, nowStamp } from './conventions';
import { NO_TASK } from './taskReads';
import { readShapedTask, shapeTasks, type TaskAssignee, type TaskItem, type TaskPerson } from './taskShape';
import { insertTaskPeople } from './taskWrites';
import { readMemberSet } from './users';

export interface CopyAnswer {
  item: TaskItem;
  dropped: { assignee: TaskAssignee | null; members: TaskPerson[] };
}

export async function copy(id: string, targetProjectId: string): Promise<CopyAnswer> {
  const user = currentUser();
  const db = database();
  const source = await db.getOptional<TaskRecord>('SELECT * FROM Task WHERE id = ?', [idText(id)]);
  if (!source) fail(NO_TASK);
  const target = await db.getOptional<{ id: string }>('SELECT id FROM Project WHERE id = ?', [
    idText(targetProjectId),
  ]);
  if (!target) fail('目标项目不存在或你不是其成员');
  const targetColumns = await readColumns(db, target.id);
  if (targetColumns.length === 0) fail('目标项目没有可用的看板列');
  const sourceColumns = await readColumns(db, source.projectId ?? '');
  const targetMembers = await readMemberSet(db, target.id);

  const children = await db.getAll<TaskRecord>(
    'SELECT * FROM Task WHERE parentId = ? ORDER BY sortOrder, id',
    [source.id],
  );
  const rows = [source, ...children];
  const storedExtras = rows.map((row) => row.extras || '[]');
  const columnIds = rows.map((row) => row.columnId);
  // Shaping takes the rows over; their stored extras and columns are kept above.
  const shaped = await shapeTasks(db, rows);
  const shapedSource = shaped[0];

  const columnFor = (columnId: string | null): BoardColumn => {
    const name = sourceColumns.find((column) => column.id === columnId)?.name;
    return targetColumns.find((column) => name !== undefined && column.name === name) ?? targetColumns[0];
  };

  const copyId = newId();
  await db.writeTransaction(async (tx) => {
    const insertCopy = async (i: number, newTaskId: string, parentId: string | null) => {
      const task = shaped[i];
      const t = nowStamp();
      const done = task.status === 'done';
      const assigneeId = task.assigneeId && targetMembers.has(task.assigneeId) ? task.assigneeId : null;
      await tx.execute(
        `INSERT INTO Task (id, uuid, projectId, columnId, parentId, title, description, kind, markDate, status, doneAt,
         assigneeId, creatorId, extras, sortOrder, number, archived, archivedAt, archiveSource, createdAt, updatedAt)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, 0, NULL, NULL, ?, ?)`,
        [
          newTaskId,
          newTaskId,
          target.id,
          columnFor(columnIds[i]).id,
          parentId,
          task.title,
          task.description ?? '',
          task.kind,
          task.markDate,
          task.status,
          done ? (task.doneAt ?? t) : null,
          assigneeId,
          user,
          storedExtras[i],
          task.sortOrder,
          t,
          t,
        ],
      );
      const keptPeople = task.members.map((m) => m.userId).filter((userId) => targetMembers.has(userId));
      await insertTaskPeople(tx, newTaskId, keptPeople, task.tags);
    };
    await insertCopy(0, copyId, null);
    for (let i = 1; i < rows.length; i++) await insertCopy(i, newId(), copyId);
  });

  const keptAssignee = shapedSource.assignee !== null && targetMembers.has(shapedSource.assignee.id);
  return {
    item: (await readShapedTask(db, copyId))!,
    dropped: {
      assignee: shapedSource.assignee !== null && !keptAssignee ? shapedSource.assignee : null,
      members: shapedSource.members.filter((m) => !targetMembers.has(m.userId)),
    },
  };
}
