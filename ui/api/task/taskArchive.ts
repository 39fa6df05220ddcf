// Archiving moves a task and its sub-tasks together; their column and status stay.
import type { TaskRecord } from '../../lib/powersync/schema';
import { database, fail, idText, nowStamp } from './conventions';
import { NO_TASK } from './taskReads';

async function setArchived(id: string, archived: boolean): Promise<{ ok: true; count: 1 }> {
  const db = database();
  const task = await db.getOptional<Pick<TaskRecord, 'id'>>('SELECT id FROM Task WHERE id = ?', [idText(id)]);
  if (!task) fail(NO_TASK);
  const t = nowStamp();
  await db.writeTransaction(async (tx) => {
    await tx.execute(
      `UPDATE Task SET archived = ?, archivedAt = ?, archiveSource = ?, updatedAt = ? WHERE id = ? OR parentId = ?`,
      archived ? [1, t, 'manual', t, task.id, task.id] : [0, null, null, t, task.id, task.id],
    );
  });
  return { ok: true, count: 1 };
}

export const archive = (id: string) => setArchived(id, true);
export const unarchive = (id: string) => setArchived(id, false);
