// The plumbing shared by the card and row drags: one captured pointer whose
// moves, release and cancel reach the pressed element even when the pointer
// leaves it fast, plus the touch and context-menu guards of a drag.

export interface PointerHandlers {
  move(event: PointerEvent): void;
  up(event: PointerEvent): void;
  cancel(): void;
  /** Whether a touch move must not scroll the page (the drag is active). */
  blocksTouch(): boolean;
}

/** Attaches the handlers to the element for the pointer; the result detaches them. */
export function capturePointer(
  element: HTMLElement,
  pointerId: number,
  handlers: PointerHandlers,
): () => void {
  try {
    element.setPointerCapture(pointerId);
  } catch {
    // the pointer is gone already; its release still ends the gesture
  }
  const owns = (event: PointerEvent) => event.pointerId === pointerId;
  const onMove = (event: PointerEvent) => owns(event) && handlers.move(event);
  const onUp = (event: PointerEvent) => owns(event) && handlers.up(event);
  const onCancel = (event: PointerEvent) => owns(event) && handlers.cancel();
  const onTouchMove = (event: TouchEvent) => {
    if (handlers.blocksTouch() && event.cancelable) event.preventDefault();
  };
  const onContextMenu = (event: Event) => event.preventDefault();
  element.addEventListener('pointermove', onMove);
  element.addEventListener('pointerup', onUp);
  element.addEventListener('pointercancel', onCancel);
  element.addEventListener('touchmove', onTouchMove, { passive: false });
  element.addEventListener('contextmenu', onContextMenu);
  return () => {
    element.removeEventListener('pointermove', onMove);
    element.removeEventListener('pointerup', onUp);
    element.removeEventListener('pointercancel', onCancel);
    element.removeEventListener('touchmove', onTouchMove);
    element.removeEventListener('contextmenu', onContextMenu);
    try {
      if (element.hasPointerCapture(pointerId)) element.releasePointerCapture(pointerId);
    } catch {
      // already released
    }
  };
}

/** Primary mouse button, or any touch or pen contact. */
export function isPrimaryPress(event: { pointerType: string; button: number }): boolean {
  return event.pointerType !== 'mouse' || event.button === 0;
}

/** The element under a viewport point (the drag copy ignores the pointer). */
export function elementAt(x: number, y: number): Element | null {
  return document.elementFromPoint(x, y);
}

export const JUST_ENDED_MS = 350;
export const DRAG_MARK_CLASS = 'drag-source';
