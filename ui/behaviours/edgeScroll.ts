// Scrolling a list while something is dragged near its top or bottom edge,
// so a drop target below the fold can be reached. Habit cards and task cards
// share the rule: within 36 px of an edge, 10 px per animation frame.

export const EDGE_SCROLL_ZONE_PX = 36;
export const EDGE_SCROLL_STEP_PX = 10;

export interface EdgeScroll {
  /** The pointer's latest position, in client coordinates. */
  pointerAt(clientY: number): void;
  stop(): void;
}

/** -1 to scroll up, 1 down, 0 not at all, for a pointer and the visible span of a list. */
export function edgeScrollDirection(pointerY: number, top: number, bottom: number): -1 | 0 | 1 {
  if (pointerY <= top + EDGE_SCROLL_ZONE_PX) return -1;
  if (pointerY >= bottom - EDGE_SCROLL_ZONE_PX) return 1;
  return 0;
}

/** The nearest ancestor that scrolls vertically; the page's own scroller otherwise. */
export function scrollContainerOf(element: Element): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return node;
  }
  return document.scrollingElement instanceof HTMLElement ? document.scrollingElement : null;
}

/** The part of the container the user sees: its bottom padding keeps content clear of overlays such as the tab bar. */
function visibleSpan(container: HTMLElement): { top: number; bottom: number } {
  if (container === document.scrollingElement) return { top: 0, bottom: window.innerHeight };
  const box = container.getBoundingClientRect();
  const padding = parseFloat(getComputedStyle(container).paddingBottom) || 0;
  return { top: box.top, bottom: Math.max(box.top, box.bottom - padding) };
}

/**
 * Scrolls `container` one step per frame while the pointer stays in an edge
 * zone; `onScrolled` runs after each step that moved the list (what lies
 * under a pointer that stands still has changed).
 */
export function startEdgeScroll(container: HTMLElement, onScrolled: () => void): EdgeScroll {
  let pointerY: number | null = null;
  let frame: number | null = null;

  const step = () => {
    frame = null;
    if (pointerY === null) return;
    const { top, bottom } = visibleSpan(container);
    const direction = edgeScrollDirection(pointerY, top, bottom);
    if (direction === 0) return;
    const before = container.scrollTop;
    container.scrollTop = before + direction * EDGE_SCROLL_STEP_PX;
    // At the end of the list the loop ends; the next pointer move restarts it.
    if (container.scrollTop === before) return;
    onScrolled();
    frame = requestAnimationFrame(step);
  };

  return {
    pointerAt(clientY) {
      pointerY = clientY;
      if (frame === null) frame = requestAnimationFrame(step);
    },
    stop() {
      pointerY = null;
      if (frame !== null) cancelAnimationFrame(frame);
      frame = null;
    },
  };
}
