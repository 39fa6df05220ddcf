// Long-press reordering of the project cards and rows: a press held 300 ms
// without moving more than 8 px picks the item up; each move then computes a
// target index and hands it over. Touch and mouse alike, listening on the
// whole window so the drag survives leaving the item.
import { useCallback, useEffect, useRef, useState, type MouseEvent, type TouchEvent } from 'react';
import { haptic } from '../../behaviours/haptic';

export const PRESS_MS = 300;
export const PRESS_SLOP_PX = 8;
const CLICK_GUARD_MS = 350;

interface Options {
  /** The index the pointer points at. */
  targetIndex(x: number, y: number): number;
  /** Called on every move while active. */
  moveTo(id: string, index: number): void;
  vibrateMs?: number;
}

type Press = MouseEvent | TouchEvent;

function pointOf(
  event: globalThis.MouseEvent | globalThis.TouchEvent | Press,
): { x: number; y: number } | null {
  if ('touches' in event) {
    const touch = event.touches[0] ?? event.changedTouches[0];
    return touch ? { x: touch.clientX, y: touch.clientY } : null;
  }
  return { x: event.clientX, y: event.clientY };
}

export function useLongPressReorder(options: Options) {
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const latest = useRef(options);
  latest.current = options;
  const endedAt = useRef(0);
  const stopRef = useRef<(() => void) | null>(null);

  useEffect(() => () => stopRef.current?.(), []);

  const onPressStart = useCallback((event: Press, id: string) => {
    if ('button' in event && event.button !== 0) return;
    const start = pointOf(event);
    if (!start || stopRef.current) return;
    let active = false;
    const timer = window.setTimeout(() => {
      active = true;
      haptic(latest.current.vibrateMs ?? 10);
      setDraggingId(id);
    }, PRESS_MS);
    const onMove = (e: globalThis.MouseEvent | globalThis.TouchEvent) => {
      const point = pointOf(e);
      if (!point) return;
      if (!active) {
        if (Math.abs(point.x - start.x) > PRESS_SLOP_PX || Math.abs(point.y - start.y) > PRESS_SLOP_PX)
          stop();
        return;
      }
      if (e.cancelable) e.preventDefault();
      latest.current.moveTo(id, latest.current.targetIndex(point.x, point.y));
    };
    const stop = () => {
      window.clearTimeout(timer);
      window.removeEventListener('touchmove', onMove);
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('touchend', stop);
      window.removeEventListener('touchcancel', stop);
      window.removeEventListener('mouseup', stop);
      stopRef.current = null;
      if (active) {
        endedAt.current = performance.now();
        setDraggingId(null);
      }
    };
    stopRef.current = stop;
    window.addEventListener('touchmove', onMove, { passive: false });
    window.addEventListener('mousemove', onMove);
    window.addEventListener('touchend', stop);
    window.addEventListener('touchcancel', stop);
    window.addEventListener('mouseup', stop);
  }, []);

  const draggingIdRef = useRef(draggingId);
  draggingIdRef.current = draggingId;

  /** Whether a click now belongs to a drag (under way or just ended) rather than a tap. */
  const isDragClick = useCallback(
    () => draggingIdRef.current !== null || performance.now() - endedAt.current < CLICK_GUARD_MS,
    [],
  );

  return { draggingId, onPressStart, isDragClick };
}
