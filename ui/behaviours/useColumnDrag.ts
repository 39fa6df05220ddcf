// Long-press drag of a board card into another column. The floating copy
// follows the pointer by direct style writes; only a change of the dragged
// task or of the highlighted column is React state.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type RefObject,
} from 'react';
import { createDragGhost, type DragGhost } from './dragGhost';
import { edgeAutoScroll, edgeDirection } from './edgeAutoScroll';
import { haptic } from './haptic';
import { capturePointer, DRAG_MARK_CLASS, elementAt, isPrimaryPress, JUST_ENDED_MS } from './pointerSession';

export const LONG_PRESS_MS = 400;
export const SCROLL_SLOP_PX = 10;
export const COLUMN_ATTR = 'data-column-id';

interface Draggable {
  id: string;
  columnId?: string | null;
}

interface Session<T> {
  task: T;
  card: HTMLElement;
  startX: number;
  startY: number;
  timer: number;
  active: boolean;
  ghost: DragGhost | null;
  over: string | null;
  detach: () => void;
}

export interface ColumnDrag<T> {
  draggingId: string | null;
  overColumnId: string | null;
  onCardPointerDown(event: ReactPointerEvent<HTMLElement>, task: T): void;
  /** True for 350 ms after a drag ended: the tap that follows must not open the card. */
  justEnded(): boolean;
}

function columnAt(x: number, y: number, board: HTMLElement | null): string | null {
  const column = elementAt(x, y)?.closest(`[${COLUMN_ATTR}]`);
  if (!column || !board?.contains(column)) return null;
  return column.getAttribute(COLUMN_ATTR);
}

export function useColumnDrag<T extends Draggable>(
  drop: (task: T, columnId: string) => void,
  board: RefObject<HTMLElement | null>,
): ColumnDrag<T> {
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const [overColumnId, setOverColumnId] = useState<string | null>(null);
  const session = useRef<Session<T> | null>(null);
  const endedAt = useRef(0);
  const dropRef = useRef(drop);
  dropRef.current = drop;
  const scroller = useRef(edgeAutoScroll(() => board.current));

  const finish = useCallback(() => {
    const s = session.current;
    if (!s) return;
    session.current = null;
    window.clearTimeout(s.timer);
    s.ghost?.remove();
    scroller.current.stop();
    s.card.classList.remove(DRAG_MARK_CLASS);
    s.detach();
    if (s.active) {
      setDraggingId(null);
      setOverColumnId(null);
    }
  }, []);

  useEffect(() => finish, [finish]);

  const onCardPointerDown = useCallback(
    (event: ReactPointerEvent<HTMLElement>, task: T) => {
      if (!isPrimaryPress(event) || session.current) return;
      const card = event.currentTarget;
      const s: Session<T> = {
        task,
        card,
        startX: event.clientX,
        startY: event.clientY,
        timer: 0,
        active: false,
        ghost: null,
        over: null,
        detach: () => {},
      };
      session.current = s;
      s.detach = capturePointer(card, event.pointerId, {
        blocksTouch: () => s.active,
        move(e) {
          if (!s.active) {
            if (
              Math.abs(e.clientX - s.startX) > SCROLL_SLOP_PX ||
              Math.abs(e.clientY - s.startY) > SCROLL_SLOP_PX
            ) {
              finish();
            }
            return;
          }
          e.preventDefault();
          // Reads before the copy moves: a read after that write would force a style pass on every move.
          const over = columnAt(e.clientX, e.clientY, board.current);
          const direction = board.current ? edgeDirection(e.clientX, board.current) : 0;
          s.ghost?.moveTo(e.clientX, e.clientY);
          if (over !== s.over) {
            s.over = over;
            setOverColumnId(over);
          }
          scroller.current.setDirection(direction);
        },
        up(e) {
          if (s.active) {
            endedAt.current = performance.now();
            const target = columnAt(e.clientX, e.clientY, board.current);
            const task = s.task;
            finish();
            if (target !== null && target !== String(task.columnId ?? '')) dropRef.current(task, target);
            return;
          }
          finish();
        },
        cancel() {
          if (s.active) endedAt.current = performance.now();
          finish();
        },
      });
      s.timer = window.setTimeout(() => {
        if (session.current !== s) return;
        s.active = true;
        card.classList.add(DRAG_MARK_CLASS);
        haptic(15);
        s.ghost = createDragGhost(card, s.startX, s.startY, DRAG_MARK_CLASS);
        setDraggingId(task.id);
      }, LONG_PRESS_MS);
    },
    [board, finish],
  );

  const justEnded = useCallback(() => performance.now() - endedAt.current < JUST_ENDED_MS, []);

  return { draggingId, overColumnId, onCardPointerDown, justEnded };
}
