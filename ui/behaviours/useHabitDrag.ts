// Dragging a habit card by its grip: the drag starts at once on press, a
// floating copy follows the pointer, and the card under the pointer becomes
// the drop target (before or after it by the pointer's half), and the list
// scrolls while the pointer is near its top or bottom edge. The list is not
// rebuilt while the pointer moves: only a new drop target redraws marks.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { scrollContainerOf, startEdgeScroll } from './edgeScroll';
import { haptic } from './haptic';

/** Taps on a card this soon after a drag ended are the release's own tap. */
export const JUST_ENDED_MS = 350;
export const DRAG_HAPTIC_MS = 15;
/** Cards carry these so a drop target can be found under the pointer. */
export const HABIT_ID_ATTR = 'data-habit-id';
export const HABIT_PERIOD_ATTR = 'data-habit-period';

const GHOST_LAYER = '1000';
const GHOST_POINTER_FROM_TOP = 0.6;
/** Marks that must not be copied into the floating card. */
const DRAG_MARK_CLASSES = ['is-dragging', 'is-drop-before', 'is-drop-after'];

export interface DropTarget {
  id: number;
  after: boolean;
}

export type DropAction<H> = (
  habit: H,
  targetId: number,
  after: boolean,
  targetPeriod: string | undefined,
) => void;

export interface HabitDrag<H> {
  dragging: H | null;
  target: DropTarget | null;
  pressHandler: (habit: H) => (event: ReactPointerEvent<HTMLElement>) => void;
  /** True for 350 ms after a drag ended. */
  justEnded: () => boolean;
}

interface Target extends DropTarget {
  period: string | undefined;
}

function makeGhost(card: HTMLElement): { host: HTMLElement; width: number; height: number } {
  const rect = card.getBoundingClientRect();
  const copy = card.cloneNode(true) as HTMLElement;
  copy.classList.remove(...DRAG_MARK_CLASSES);
  copy.removeAttribute(HABIT_ID_ATTR);
  Object.assign(copy.style, {
    width: `${rect.width}px`,
    boxSizing: 'border-box',
    margin: '0',
    opacity: '0.82',
    borderRadius: '9px',
    boxShadow: '0 12px 28px rgba(30, 41, 59, 0.28)',
  });
  const host = document.createElement('div');
  Object.assign(host.style, {
    position: 'fixed',
    left: '0',
    top: '0',
    zIndex: GHOST_LAYER,
    pointerEvents: 'none',
    willChange: 'transform',
  });
  host.appendChild(copy);
  document.body.appendChild(host);
  return { host, width: rect.width, height: rect.height };
}

function targetAt(x: number, y: number, dragged: Element): Target | null {
  const under = document.elementFromPoint?.(x, y);
  const card = under?.closest<HTMLElement>(`[${HABIT_ID_ATTR}]`);
  if (!card || card === dragged) return null;
  const id = Number(card.getAttribute(HABIT_ID_ATTR));
  if (!Number.isFinite(id)) return null;
  const rect = card.getBoundingClientRect();
  return {
    id,
    after: y > rect.top + rect.height / 2,
    period: card.getAttribute(HABIT_PERIOD_ATTR) ?? undefined,
  };
}

export function useHabitDrag<H extends { id: number }>(onDrop: DropAction<H>): HabitDrag<H> {
  const [dragging, setDragging] = useState<H | null>(null);
  const [target, setTarget] = useState<DropTarget | null>(null);
  const latestDrop = useRef(onDrop);
  const endedAt = useRef(Number.NEGATIVE_INFINITY);
  const stopActive = useRef<(() => void) | null>(null);

  useEffect(() => {
    latestDrop.current = onDrop;
  });
  // A drag still running when the list goes away is cleaned up with it.
  useEffect(() => () => stopActive.current?.(), []);

  const pressHandler = useCallback(
    (habit: H) => (event: ReactPointerEvent<HTMLElement>) => {
      // Primary button only; touch and pen presses report button 0 too.
      if (event.button !== 0 || stopActive.current) return;
      const grip = event.currentTarget;
      const card = grip.closest<HTMLElement>(`[${HABIT_ID_ATTR}]`);
      if (!card) return;
      const pointerId = event.pointerId;
      try {
        grip.setPointerCapture(pointerId);
      } catch {
        // capture is a nicety; moves still reach the grip's listeners while over it
      }

      const ghost = makeGhost(card);
      const place = (x: number, y: number) => {
        ghost.host.style.transform = `translate(${x - ghost.width / 2}px, ${y - ghost.height * GHOST_POINTER_FROM_TOP}px)`;
      };
      place(event.clientX, event.clientY);
      let current: Target | null = null;
      let pointer = { x: event.clientX, y: event.clientY };

      const retarget = () => {
        const next = targetAt(pointer.x, pointer.y, card);
        if (next?.id === current?.id && next?.after === current?.after) return;
        current = next;
        setTarget(next ? { id: next.id, after: next.after } : null);
      };
      const scroller = scrollContainerOf(card);
      // A scroll moves the cards under a pointer that stands still.
      const edgeScroll = scroller ? startEdgeScroll(scroller, retarget) : null;

      const onMove = (e: PointerEvent) => {
        if (e.pointerId !== pointerId) return;
        e.preventDefault();
        pointer = { x: e.clientX, y: e.clientY };
        place(pointer.x, pointer.y);
        retarget();
        edgeScroll?.pointerAt(pointer.y);
      };
      const onUp = (e: PointerEvent) => {
        if (e.pointerId === pointerId) finish(true);
      };
      const onCancel = (e: PointerEvent) => {
        if (e.pointerId === pointerId) finish(false);
      };
      const preventTouch = (e: TouchEvent) => e.preventDefault();

      const stop = () => {
        stopActive.current = null;
        edgeScroll?.stop();
        grip.removeEventListener('pointermove', onMove);
        grip.removeEventListener('pointerup', onUp);
        grip.removeEventListener('pointercancel', onCancel);
        grip.removeEventListener('touchstart', preventTouch);
        grip.removeEventListener('touchmove', preventTouch);
        try {
          if (grip.hasPointerCapture?.(pointerId)) grip.releasePointerCapture(pointerId);
        } catch {
          // already released
        }
        ghost.host.remove();
      };
      function finish(drop: boolean) {
        endedAt.current = Date.now();
        const dropOn = current;
        stop();
        setDragging(null);
        setTarget(null);
        if (drop && dropOn) latestDrop.current(habit, dropOn.id, dropOn.after, dropOn.period);
      }

      grip.addEventListener('pointermove', onMove);
      grip.addEventListener('pointerup', onUp);
      grip.addEventListener('pointercancel', onCancel);
      // The platform's own touch handling (scrolling, the context menu) stays off the grip.
      grip.addEventListener('touchstart', preventTouch, { passive: false });
      grip.addEventListener('touchmove', preventTouch, { passive: false });
      stopActive.current = stop;

      setDragging(habit);
      haptic(DRAG_HAPTIC_MS);
    },
    [],
  );

  const justEnded = useCallback(() => Date.now() - endedAt.current < JUST_ENDED_MS, []);

  return { dragging, target, pressHandler, justEnded };
}
