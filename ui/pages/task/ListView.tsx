// The list: shown tasks grouped by column (plus "其他"), each row with its
// sub-tasks beneath; a row is dragged by its grip to reorder or change column.
// A long project draws its first rows and more as its end comes into reach,
// so it opens and drags at the cost of the rows near the view.
import { memo, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { BoardColumn, TaskItem } from '../../api/task';
import { Avatar } from '../../components/Avatar';
import { StatusDot } from '../../components/StatusDot';
import { DateTag, KindTag, NumberTag } from '../../components/TaskTags';
import { useGrowingCount } from '../../behaviours/useGrowingCount';
import { useNearEnd } from '../../behaviours/useNearEnd';
import { GROUP_ATTR, GROUP_COLUMN_ATTR, ROW_ATTR, useRowDrag } from '../../behaviours/useRowDrag';
import { STATUS_LABEL, isTaskStatus } from '../../lib/task';
import { columnsInOrder } from './taskOrder';

export const OTHER_GROUP = '其他';

export interface TaskGroup {
  columnId: string | null;
  name: string;
  tasks: TaskItem[];
}

/** One group per column with shown tasks, in column order, then "其他" for tasks of unknown columns. */
export function groupTasks(tasks: readonly TaskItem[], columns: readonly BoardColumn[]): TaskGroup[] {
  const ordered = columnsInOrder(columns);
  const known = new Set(ordered.map((c) => c.id));
  const groups: TaskGroup[] = ordered
    .map((column) => ({
      columnId: column.id,
      name: column.name ?? '',
      tasks: tasks.filter((task) => task.columnId === column.id),
    }))
    .filter((group) => group.tasks.length > 0);
  const others = tasks.filter((task) => !known.has(task.columnId ?? ''));
  if (others.length > 0) groups.push({ columnId: null, name: OTHER_GROUP, tasks: others });
  return groups;
}

/** The groups cut to their first `count` tasks in list order; groups left with none are dropped. */
export function drawnPart(groups: readonly TaskGroup[], count: number): TaskGroup[] {
  const drawn: TaskGroup[] = [];
  let left = count;
  for (const group of groups) {
    if (left <= 0) break;
    drawn.push(group.tasks.length <= left ? group : { ...group, tasks: group.tasks.slice(0, left) });
    left -= group.tasks.length;
  }
  return drawn;
}

interface Props {
  tasks: TaskItem[];
  columns: BoardColumn[];
  code: string | null;
  open(task: TaskItem): void;
  toggleDone(task: TaskItem): void;
  menu(task: TaskItem): void;
  moveToColumn(task: TaskItem, columnId: string): void;
  reorderTask(task: TaskItem, targetId: string, after: boolean): void;
}

export interface RowActions {
  open(task: TaskItem): void;
  toggleDone(task: TaskItem): void;
  menu(task: TaskItem): void;
  grip(event: ReactPointerEvent<HTMLElement>, task: TaskItem): void;
  justEnded(): boolean;
  toggleCollapsed(id: string): void;
}

export function ListView(props: Props) {
  const { tasks, columns, code } = props;
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const columnIds = useMemo(() => columnsInOrder(columns).map((c) => c.id), [columns]);
  const drag = useRowDrag<TaskItem>(columnIds, props.moveToColumn, props.reorderTask);
  const groups = useMemo(() => groupTasks(tasks, columns), [tasks, columns]);
  const [drawnCount, drawMore] = useGrowingCount(tasks.length);
  const drawn = useMemo(() => drawnPart(groups, drawnCount), [groups, drawnCount]);
  const endMarker = useNearEnd(drawMore);

  const latest = useRef(props);
  latest.current = props;
  const actions = useMemo<RowActions>(
    () => ({
      open: (t) => latest.current.open(t),
      toggleDone: (t) => latest.current.toggleDone(t),
      menu: (t) => latest.current.menu(t),
      grip: drag.onGripPointerDown,
      justEnded: drag.justEnded,
      toggleCollapsed: (id) =>
        setCollapsed((old) => {
          const next = new Set(old);
          if (!next.delete(id)) next.add(id);
          return next;
        }),
    }),
    [drag.onGripPointerDown, drag.justEnded],
  );

  if (tasks.length === 0) {
    return (
      <div className="task-list-empty">
        <span className="task-block-icon">✓</span>
        <span>这个项目还没有任务</span>
      </div>
    );
  }

  return (
    <div className="task-list">
      {drawn.map((group, index) => (
        <section
          key={group.columnId ?? OTHER_GROUP}
          className="task-group"
          {...{ [GROUP_ATTR]: '' }}
          {...(group.columnId !== null ? { [GROUP_COLUMN_ATTR]: group.columnId } : {})}
        >
          <header className="task-group-head">
            <span className="task-group-name">{group.name}</span>
            <span className="task-group-count">{groups[index].tasks.length}</span>
          </header>
          {group.tasks.map((task) => (
            <TaskRow
              key={task.id}
              task={task}
              code={code}
              draggable={group.columnId !== null}
              collapsed={collapsed.has(task.id)}
              mark={drag.target?.id === task.id ? (drag.target.after ? 'after' : 'before') : null}
              actions={actions}
            />
          ))}
        </section>
      ))}
      {drawnCount < tasks.length && (
        <div key={drawnCount} ref={endMarker} className="task-list-more" aria-hidden="true" />
      )}
    </div>
  );
}

const stop = (event: { stopPropagation(): void }) => event.stopPropagation();

export const TaskRow = memo(function TaskRow({
  task,
  code,
  draggable,
  collapsed,
  mark,
  actions,
}: {
  task: TaskItem;
  code: string | null;
  draggable: boolean;
  collapsed: boolean;
  mark: 'before' | 'after' | null;
  actions: RowActions;
}) {
  const done = task.status === 'done';
  const children = task.children ?? [];
  const classes = ['task-row'];
  if (done) classes.push('done');
  if (mark) classes.push(`drop-${mark}`);
  return (
    <>
      <div
        className={classes.join(' ')}
        {...{ [ROW_ATTR]: task.id }}
        data-task-id={task.id}
        onClick={() => {
          if (!actions.justEnded()) actions.open(task);
        }}
      >
        <span
          className={`task-row-grip${draggable ? '' : ' disabled'}`}
          title="拖动排序 / 换列"
          onPointerDown={(e) => {
            stop(e);
            if (draggable) actions.grip(e, task);
          }}
          onClick={stop}
          onContextMenu={(e) => e.preventDefault()}
        >
          ⠿
        </span>
        <span
          className={`task-row-check${done ? ' checked' : ''}`}
          role="checkbox"
          aria-checked={done}
          onPointerDown={stop}
          onClick={(e) => {
            stop(e);
            actions.toggleDone(task);
          }}
        />
        <div className="task-row-body">
          <div className="task-row-title">{task.title}</div>
          <div className="task-row-meta">
            <NumberTag code={code} number={task.number} />
            <DateTag markDate={task.markDate} />
            <KindTag kind={task.kind} />
            {task.members.length > 0 && (
              <span className="task-row-members">{`+ ${task.members.map((m) => m.name).join('、')}`}</span>
            )}
          </div>
        </div>
        <div className="task-row-side">
          <button
            type="button"
            className="task-row-more"
            onPointerDown={stop}
            onClick={(e) => {
              stop(e);
              actions.menu(task);
            }}
          >
            ⋯
          </button>
          <Avatar name={task.assignee?.name} size={20} />
        </div>
      </div>
      {!collapsed &&
        children.map((child) => (
          <div
            key={child.id}
            className={`subtask-row${child.status === 'done' ? ' done' : ''}`}
            onClick={() => actions.open(child)}
          >
            <span
              className={`subtask-check${child.status === 'done' ? ' checked' : ''}`}
              role="checkbox"
              aria-checked={child.status === 'done'}
              onClick={(e) => {
                stop(e);
                actions.toggleDone(child);
              }}
            />
            <div className="subtask-body">
              <div className="subtask-title">{child.title}</div>
              <div className="subtask-status">
                <StatusDot status={child.status} />
                <span>{STATUS_LABEL[isTaskStatus(child.status) ? child.status : 'todo']}</span>
              </div>
            </div>
          </div>
        ))}
      {children.length > 0 && (
        <div className="subtask-toggle" onClick={() => actions.toggleCollapsed(task.id)}>
          {collapsed ? `展开 ${children.length} 个子任务 ⌄` : `收起 ${children.length} 个子任务 ⌃`}
        </div>
      )}
    </>
  );
});
