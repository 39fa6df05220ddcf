// The project view's data and every change made from its list and board:
// each change saves the shown tasks as its restore point, shows the change at
// once, writes it, and on failure puts exactly that restore point back.
import { Toast } from 'antd-mobile';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { projectApi, taskApi, type BoardColumn, type ProjectDetail, type TaskItem } from '../../api/task';
import { errorMessage, toastError } from '../../behaviours/errorMessage';
import {
  STATUS_LABEL,
  filterVisible,
  isTaskStatus,
  msToNextBoundary,
  parseTimePrefix,
  splitTitle,
} from '../../lib/task';
import { patchTask, reorderWithinColumn, replaceTopLevel, type TaskPatch } from './taskOrder';

export const RETENTION_TICK_MAX_MS = 60_000;

/** The retention timer: the nearest boundary of any column's window, at most a minute away. */
export function nextRetentionDelay(columns: readonly BoardColumn[], now = Date.now()): number {
  let delay = RETENTION_TICK_MAX_MS;
  for (const column of columns) {
    const ms = msToNextBoundary(column.retention ?? 'forever', now);
    if (ms !== null) delay = Math.min(delay, ms);
  }
  return delay;
}

export function moveToast(column: BoardColumn | undefined, statusBefore: string | null): string {
  const name = column?.name ?? '';
  const bound = column?.boundStatus;
  if (bound && bound !== statusBefore && isTaskStatus(bound)) {
    return `已移入 ${name}，状态改为「${STATUS_LABEL[bound]}」`;
  }
  return `已移入 ${name}`;
}

export function useProjectTasks(projectId: string) {
  const [project, setProject] = useState<ProjectDetail | null>(null);
  const [columns, setColumns] = useState<BoardColumn[]>([]);
  const [tasks, setTasksState] = useState<TaskItem[] | null>(null);
  const [error, setError] = useState('');
  const [tick, setTick] = useState(0);
  const tasksRef = useRef<TaskItem[] | null>(null);
  const columnsRef = useRef<BoardColumn[]>([]);
  columnsRef.current = columns;

  const setTasks = useCallback((next: TaskItem[] | null) => {
    tasksRef.current = next;
    setTasksState(next);
  }, []);

  // Loads overlap (a quick add per Enter); only the latest one may show its answer.
  const loadSeq = useRef(0);
  const load = useCallback(async () => {
    const seq = ++loadSeq.current;
    setError('');
    try {
      const [detail, listed] = await Promise.all([projectApi.detail(projectId), taskApi.list(projectId)]);
      if (seq !== loadSeq.current) return;
      setProject(detail.item);
      setColumns(listed.columns);
      setTasks(listed.items);
    } catch (e) {
      if (seq === loadSeq.current) setError(errorMessage(e, '加载失败'));
    }
  }, [projectId, setTasks]);

  useEffect(() => {
    setTasks(null);
    void load();
  }, [load, setTasks]);

  // Filter again at the next window boundary of any column, and at least once a minute.
  useEffect(() => {
    const timer = window.setTimeout(() => setTick((n) => n + 1), nextRetentionDelay(columns));
    return () => window.clearTimeout(timer);
  }, [columns, tick]);

  const shown = useMemo(
    () => (tasks ? filterVisible(tasks, columns, Date.now()) : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the tick re-runs the filter against the clock
    [tasks, columns, tick],
  );

  const updateTask = useCallback(
    async (id: string, patch: TaskPatch): Promise<TaskItem> => {
      const restorePoint = tasksRef.current ?? [];
      setTasks(patchTask(restorePoint, id, patch));
      try {
        const { item } = await taskApi.update(id, patch);
        if (tasksRef.current?.some((task) => task.id === id))
          setTasks(replaceTopLevel(tasksRef.current, item));
        return item;
      } catch (e) {
        setTasks(restorePoint);
        toastError(e, '保存失败');
        throw e;
      }
    },
    [setTasks],
  );

  const toggleDone = useCallback(
    (task: TaskItem) => {
      updateTask(task.id, { status: task.status === 'done' ? 'todo' : 'done' }).catch(() => {});
    },
    [updateTask],
  );

  const moveToColumn = useCallback(
    async (task: TaskItem, columnId: string) => {
      const statusBefore = task.status;
      try {
        await updateTask(task.id, { columnId });
      } catch {
        return;
      }
      const column = columnsRef.current.find((c) => c.id === columnId);
      Toast.show({ content: moveToast(column, statusBefore) });
    },
    [updateTask],
  );

  const reorderTask = useCallback(
    async (task: TaskItem, targetId: string, after: boolean) => {
      const restorePoint = tasksRef.current ?? [];
      const next = reorderWithinColumn(restorePoint, columnsRef.current, task.id, targetId, after);
      if (!next) return;
      setTasks(next);
      try {
        await taskApi.reorder(
          projectId,
          next.map((t) => t.id),
        );
      } catch (e) {
        setTasks(restorePoint);
        toastError(e, '排序保存失败');
      }
    },
    [projectId, setTasks],
  );

  /** Resolves true when a task was created. */
  const createTask = useCallback(
    async (text: string): Promise<boolean> => {
      const line = text.trim();
      if (line === '') return false;
      const { markDate, rest } = parseTimePrefix(line);
      const { title, description } = splitTitle(rest);
      if (title === '') return false;
      try {
        await taskApi.create(projectId, {
          title,
          ...(description ? { description } : {}),
          ...(markDate ? { markDate } : {}),
          parentId: null,
        });
      } catch (e) {
        toastError(e, '创建失败');
        return false;
      }
      void load();
      return true;
    },
    [projectId, load],
  );

  return {
    project,
    columns,
    tasks,
    shown,
    error,
    load,
    updateTask,
    toggleDone,
    moveToColumn,
    reorderTask,
    createTask,
  };
}

export type ProjectTasks = ReturnType<typeof useProjectTasks>;
