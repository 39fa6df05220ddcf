// The board: one column per board column, side by side; a long press on a
// card picks it up and a drop on another column moves it there.
import { memo, useMemo, useRef } from 'react';
import type { BoardColumn, TaskItem } from '../../api/task';
import { COLUMN_ATTR, useColumnDrag } from '../../behaviours/useColumnDrag';
import { useGrowingCount } from '../../behaviours/useGrowingCount';
import { STATUS_LABEL, isTaskStatus } from '../../lib/task';
import { ScrollBody } from './ScrollBody';
import { TaskCard, type CardActions } from './TaskCard';
import { columnsInOrder } from './taskOrder';

interface Props {
  tasks: TaskItem[];
  columns: BoardColumn[];
  code: string | null;
  open(task: TaskItem): void;
  toggleDone(task: TaskItem): void;
  menu(task: TaskItem): void;
  moveToColumn(task: TaskItem, columnId: string): void;
  quickAdd(): void;
}

export function BoardView({ tasks, columns, code, open, toggleDone, menu, moveToColumn, quickAdd }: Props) {
  const boardRef = useRef<HTMLDivElement>(null);
  const drag = useColumnDrag<TaskItem>(moveToColumn, boardRef);
  const ordered = useMemo(() => columnsInOrder(columns), [columns]);
  const byColumn = useMemo(() => {
    const map = new Map<string, TaskItem[]>(ordered.map((c) => [c.id, []]));
    for (const task of tasks) map.get(task.columnId ?? '')?.push(task);
    return map;
  }, [tasks, ordered]);

  // Stable while the handlers are, so cards redraw only when their task changes.
  const latest = useRef({ open, toggleDone, menu });
  latest.current = { open, toggleDone, menu };
  const actions = useMemo<CardActions>(
    () => ({
      open: (t) => latest.current.open(t),
      toggleDone: (t) => latest.current.toggleDone(t),
      menu: (t) => latest.current.menu(t),
      press: drag.onCardPointerDown,
      justEnded: drag.justEnded,
    }),
    [drag.onCardPointerDown, drag.justEnded],
  );

  return (
    <div className="board" ref={boardRef}>
      {ordered.map((column) => (
        <Column
          key={column.id}
          column={column}
          tasks={byColumn.get(column.id) ?? []}
          code={code}
          highlighted={drag.overColumnId === column.id}
          actions={actions}
          quickAdd={quickAdd}
        />
      ))}
    </div>
  );
}

const Column = memo(function Column({
  column,
  tasks,
  code,
  highlighted,
  actions,
  quickAdd,
}: {
  column: BoardColumn;
  tasks: TaskItem[];
  code: string | null;
  highlighted: boolean;
  actions: CardActions;
  quickAdd(): void;
}) {
  const bound = column.boundStatus;
  const [drawn, drawMore] = useGrowingCount(tasks.length);
  return (
    <section className="board-column" {...{ [COLUMN_ATTR]: column.id }}>
      <header className="board-column-head">
        <span className="board-column-name">{column.name}</span>
        <span className="board-column-count">{tasks.length}</span>
        {bound && isTaskStatus(bound) ? (
          <span className="board-column-bound">{`↔ ${STATUS_LABEL[bound]}`}</span>
        ) : (
          <span className="board-column-unbound">未绑定</span>
        )}
      </header>
      <ScrollBody className={highlighted ? 'drop-target' : ''} onNearEnd={drawMore} drawnCount={drawn}>
        {tasks.length === 0 && <div className="board-empty">暂无任务</div>}
        {tasks.slice(0, drawn).map((task) => (
          <TaskCard key={task.id} task={task} code={code} actions={actions} />
        ))}
        {drawn === tasks.length && (
          <div className="board-add" onClick={quickAdd}>
            + 添加任务
          </div>
        )}
      </ScrollBody>
    </section>
  );
});
