// Drag of a list row by its grip, active at once: onto a row of its own group
// it reorders (before or after that row), onto another group it changes
// column. The floating copy moves by direct style writes; only the row target
// and the target column index are React state. Held near the top or bottom
// of the list's scroll container, the list scrolls, so a long list's far
// rows stay in reach.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { createDragGhost, type DragGhost } from './dragGhost';
import { scrollContainerOf, startEdgeScroll, type EdgeScroll } from './edgeScroll';
import { haptic } from './haptic';
import { capturePointer, DRAG_MARK_CLASS, elementAt, isPrimaryPress, JUST_ENDED_MS } from './pointerSession';

export const ROW_ATTR = 'data-row-id';
export const GROUP_ATTR = 'data-group';
export const GROUP_COLUMN_ATTR = 'data-group-column';

interface Draggable {
  id: string;
  columnId?: string | null;
}

export interface RowDragState {
  taskId: string;
  from: number;
  to: number;
}

export interface RowTarget {
  id: string;
  after: boolean;
}

export interface RowDrag<T> {
  drag: RowDragState | null;
  target: RowTarget | null;
  onGripPointerDown(event: ReactPointerEvent<HTMLElement>, task: T): void;
  justEnded(): boolean;
}

interface Session<T> {
  task: T;
  row: HTMLElement;
  ghost: DragGhost;
  from: number;
  to: number;
  target: RowTarget | null;
  edgeScroll: EdgeScroll | null;
  detach: () => void;
}

export function useRowDrag<T extends Draggable>(
  columnIds: readonly string[],
  move: (task: T, columnId: string) => void,
  reorder: (task: T, targetId: string, after: boolean) => void,
): RowDrag<T> {
  const [drag, setDrag] = useState<RowDragState | null>(null);
  const [target, setTarget] = useState<RowTarget | null>(null);
  const session = useRef<Session<T> | null>(null);
  const endedAt = useRef(0);
  const latest = useRef({ columnIds, move, reorder });
  latest.current = { columnIds, move, reorder };

  const finish = useCallback(() => {
    const s = session.current;
    if (!s) return;
    session.current = null;
    s.ghost.remove();
    s.edgeScroll?.stop();
    s.row.classList.remove(DRAG_MARK_CLASS);
    s.detach();
    setDrag(null);
    setTarget(null);
  }, []);

  useEffect(() => finish, [finish]);

  const onGripPointerDown = useCallback(
    (event: ReactPointerEvent<HTMLElement>, task: T) => {
      if (!isPrimaryPress(event) || session.current) return;
      const from = latest.current.columnIds.indexOf(String(task.columnId ?? ''));
      if (from < 0) return; // a task of no known column cannot be dragged
      const grip = event.currentTarget;
      const row = grip.closest<HTMLElement>(`[${ROW_ATTR}]`) ?? grip;
      event.preventDefault();
      haptic(15);
      row.classList.add(DRAG_MARK_CLASS);
      const s: Session<T> = {
        task,
        row,
        ghost: createDragGhost(row, event.clientX, event.clientY, DRAG_MARK_CLASS),
        from,
        to: from,
        target: null,
        edgeScroll: null,
        detach: () => {},
      };
      session.current = s;
      setDrag({ taskId: task.id, from, to: from });
      const setRowTarget = (next: RowTarget | null) => {
        if (next?.id === s.target?.id && next?.after === s.target?.after) return;
        s.target = next;
        setTarget(next);
      };
      let pointer = { x: event.clientX, y: event.clientY };
      // The row target and target column under the pointer.
      const retarget = () => {
        const under = elementAt(pointer.x, pointer.y);
        const overRow = under?.closest<HTMLElement>(`[${ROW_ATTR}]`) ?? null;
        const group = under?.closest<HTMLElement>(`[${GROUP_ATTR}]`) ?? null;
        const groupColumn = group?.getAttribute(GROUP_COLUMN_ATTR) ?? null;
        const ownColumn = String(s.task.columnId ?? '');
        const overId = overRow?.getAttribute(ROW_ATTR) ?? null;
        if (overRow && overId && groupColumn === ownColumn && overId !== s.task.id) {
          const box = overRow.getBoundingClientRect();
          setRowTarget({ id: overId, after: pointer.y > box.top + box.height / 2 });
          return;
        }
        setRowTarget(null);
        if (groupColumn !== null) {
          const to = latest.current.columnIds.indexOf(groupColumn);
          if (to >= 0 && to !== s.to) {
            s.to = to;
            setDrag({ taskId: s.task.id, from: s.from, to });
          }
        }
      };
      const scroller = scrollContainerOf(row);
      // A scroll moves the rows under a pointer that stands still.
      s.edgeScroll = scroller ? startEdgeScroll(scroller, retarget) : null;
      s.detach = capturePointer(grip, event.pointerId, {
        blocksTouch: () => true,
        move(e) {
          e.preventDefault();
          pointer = { x: e.clientX, y: e.clientY };
          // Reads before the copy moves: a read after that write would force a style pass on every move.
          retarget();
          s.ghost.moveTo(pointer.x, pointer.y);
          s.edgeScroll?.pointerAt(pointer.y);
        },
        up() {
          endedAt.current = performance.now();
          const { task, target: rowTarget, from: fromIndex, to } = s;
          const columnId = latest.current.columnIds[to];
          finish();
          if (rowTarget) latest.current.reorder(task, rowTarget.id, rowTarget.after);
          else if (to !== fromIndex && columnId !== undefined) latest.current.move(task, columnId);
        },
        cancel() {
          endedAt.current = performance.now();
          finish();
        },
      });
    },
    [finish],
  );

  const justEnded = useCallback(() => performance.now() - endedAt.current < JUST_ENDED_MS, []);

  return { drag, target, onGripPointerDown, justEnded };
}
