// Local changes to the project view's task list, applied before the database
// answers: a patch of one task, and the manual reorder within a column.
import type { BoardColumn, TaskItem } from '../../api/task';

/** The fields a list or board change touches. */
export interface TaskPatch {
  status?: string;
  columnId?: string;
}

/** The tasks with the patch applied to the top-level task or the sub-task with that id. */
export function patchTask(tasks: readonly TaskItem[], id: string, patch: TaskPatch): TaskItem[] {
  return tasks.map((task) => {
    if (task.id === id) return { ...task, ...patch };
    if (task.children?.some((child) => child.id === id)) {
      return {
        ...task,
        children: task.children.map((child) => (child.id === id ? { ...child, ...patch } : child)),
      };
    }
    return task;
  });
}

/** The tasks with the top-level task of the same id replaced by the answer, keeping its children. */
export function replaceTopLevel(tasks: readonly TaskItem[], item: TaskItem): TaskItem[] {
  return tasks.map((task) =>
    task.id === item.id ? { ...item, children: item.children ?? task.children } : task,
  );
}

export function columnsInOrder(columns: readonly BoardColumn[]): BoardColumn[] {
  return [...columns].sort(
    (a, b) => Number(a.sortOrder ?? 0) - Number(b.sortOrder ?? 0) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
  );
}

/**
 * The task list after moving `dragId` before (or after) `targetId` within its
 * column: all columns' tasks one group after the other, each task's
 * `sortOrder` its position, then the tasks in no column. Null when the drag
 * names no task of a column or the target is not in the same column.
 */
export function reorderWithinColumn(
  tasks: readonly TaskItem[],
  columns: readonly BoardColumn[],
  dragId: string,
  targetId: string,
  after: boolean,
): TaskItem[] | null {
  const groups = columnsInOrder(columns)
    .map((column) => tasks.filter((task) => task.columnId === column.id))
    .filter((group) => group.length > 0);
  const group = groups.find((members) => members.some((task) => task.id === dragId));
  if (!group || dragId === targetId) return null;
  const dragged = group.find((task) => task.id === dragId)!;
  const others = group.filter((task) => task.id !== dragId);
  const at = others.findIndex((task) => task.id === targetId);
  if (at < 0) return null;
  others.splice(after ? at + 1 : at, 0, dragged);
  groups[groups.indexOf(group)] = others;
  const known = new Set(columns.map((column) => column.id));
  const ordered = groups.flat().map((task, index) => ({ ...task, sortOrder: index }));
  return [...ordered, ...tasks.filter((task) => !known.has(task.columnId ?? ''))];
}
