// Every read and change of tasks, on the local database.
import { archive, unarchive } from './taskArchive';
import { copy } from './taskCopy';
import { archivedList, detail, list } from './taskReads';
import { create, remove, reorder, update } from './taskWrites';

export type { ArchivedListParams, ArchivedPage, TaskListAnswer } from './taskReads';
export type { TaskCreateBody, TaskUpdateBody } from './taskWrites';
export type { CopyAnswer } from './taskCopy';
export type { ExtraEntry, TaskAssignee, TaskItem, TaskPerson } from './taskShape';

export const taskApi = {
  list,
  create,
  detail,
  update,
  reorder,
  remove,
  copy,
  archive,
  unarchive,
  archivedList,
};
