// Scrolls a container sideways once per display frame while a drag holds the
// pointer near one of its edges: the board's columns, with the same zone and
// step as the vertical lists (edgeScroll.ts).
import { EDGE_SCROLL_STEP_PX as EDGE_STEP_PX, EDGE_SCROLL_ZONE_PX as EDGE_ZONE_PX } from './edgeScroll';

export type EdgeDirection = -1 | 0 | 1;

/** −1 near the left edge, +1 near the right edge of the container's visible area, else 0. */
export function edgeDirection(x: number, container: Element): EdgeDirection {
  const rect = container.getBoundingClientRect();
  if (x - rect.left < EDGE_ZONE_PX) return -1;
  if (rect.right - x < EDGE_ZONE_PX) return 1;
  return 0;
}

export interface EdgeAutoScroll {
  /** Sets the direction; a loop starts when one is set and none runs, and ends at 0. */
  setDirection(direction: EdgeDirection): void;
  stop(): void;
}

export function edgeAutoScroll(container: () => HTMLElement | null): EdgeAutoScroll {
  let direction: EdgeDirection = 0;
  let frame = 0;
  const step = () => {
    const target = container();
    if (direction === 0 || !target) {
      frame = 0;
      return;
    }
    target.scrollLeft += direction * EDGE_STEP_PX;
    frame = requestAnimationFrame(step);
  };
  return {
    setDirection(next) {
      direction = next;
      if (direction !== 0 && frame === 0) frame = requestAnimationFrame(step);
    },
    stop() {
      direction = 0;
      if (frame !== 0) cancelAnimationFrame(frame);
      frame = 0;
    },
  };
}
