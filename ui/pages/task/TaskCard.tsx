// One task on the board: status dot and "⋯" in a left strip, title, meta tags
// and assignee, and the first three sub-tasks.
import { memo, type PointerEvent as ReactPointerEvent } from 'react';
import type { TaskItem } from '../../api/task';
import { Avatar } from '../../components/Avatar';
import { StatusDot } from '../../components/StatusDot';
import { DateTag, KindTag, NumberTag } from '../../components/TaskTags';

export const CARD_SUBTASKS = 3;

export interface CardActions {
  open(task: TaskItem): void;
  toggleDone(task: TaskItem): void;
  menu(task: TaskItem): void;
  press(event: ReactPointerEvent<HTMLElement>, task: TaskItem): void;
  justEnded(): boolean;
}

const stop = (event: { stopPropagation(): void }) => event.stopPropagation();

export const TaskCard = memo(function TaskCard({
  task,
  code,
  actions,
}: {
  task: TaskItem;
  code: string | null;
  actions: CardActions;
}) {
  const children = task.children ?? [];
  const hidden = children.length - CARD_SUBTASKS;
  return (
    <div
      className="task-card"
      data-task-id={task.id}
      onPointerDown={(e) => actions.press(e, task)}
      onContextMenu={(e) => e.preventDefault()}
      onClick={() => {
        if (!actions.justEnded()) actions.open(task);
      }}
    >
      <div className="task-card-strip">
        <button
          type="button"
          className="task-card-dot"
          title="点按切换完成"
          onPointerDown={stop}
          onClick={(e) => {
            stop(e);
            actions.toggleDone(task);
          }}
        >
          <StatusDot status={task.status} />
        </button>
        <button
          type="button"
          className="task-card-more"
          onPointerDown={stop}
          onClick={(e) => {
            stop(e);
            actions.menu(task);
          }}
        >
          ⋯
        </button>
      </div>
      <div className="task-card-body">
        <div className="task-card-title">{task.title}</div>
        <div className="task-card-meta">
          <NumberTag code={code} number={task.number} />
          <DateTag markDate={task.markDate} />
          <KindTag kind={task.kind} />
          <Avatar name={task.assignee?.name} size={18} />
          {task.members.length > 0 && (
            <span className="task-card-members">{`+ ${task.members.map((m) => m.name).join('、')}`}</span>
          )}
        </div>
        {children.slice(0, CARD_SUBTASKS).map((child) => (
          <div
            key={child.id}
            className={`task-card-sub${child.status === 'done' ? ' done' : ''}`}
            onPointerDown={stop}
            onClick={(e) => {
              stop(e);
              actions.toggleDone(child);
            }}
          >
            <span className="task-card-sub-check" />
            <span className="task-card-sub-title">{child.title}</span>
            <StatusDot status={child.status} />
          </div>
        ))}
        {hidden > 0 && <div className="task-card-more-subs">{`+${hidden} 个子任务`}</div>}
      </div>
    </div>
  );
});
