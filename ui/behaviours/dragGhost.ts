// The floating copy of a dragged card or row: a clone in a fixed layer above
// everything, moved by direct style writes so the view never re-renders for it.

export const GHOST_ANCHOR_Y = 0.6;

export interface DragGhost {
  moveTo(x: number, y: number): void;
  remove(): void;
}

/** A copy of `source` (without `markClass`), as wide as it, centred on x with y at 60 % of its height. */
export function createDragGhost(source: HTMLElement, x: number, y: number, markClass: string): DragGhost {
  const rect = source.getBoundingClientRect();
  const layer = document.createElement('div');
  layer.className = 'drag-ghost-layer';
  Object.assign(layer.style, {
    position: 'fixed',
    left: '0px',
    top: '0px',
    zIndex: '1000',
    pointerEvents: 'none',
    willChange: 'transform',
  });
  const copy = source.cloneNode(true) as HTMLElement;
  copy.classList.remove(markClass);
  copy.removeAttribute('data-task-id');
  copy.querySelectorAll('[data-task-id]').forEach((el) => el.removeAttribute('data-task-id'));
  Object.assign(copy.style, {
    width: `${rect.width}px`,
    boxSizing: 'border-box',
    margin: '0',
    opacity: '0.82',
    borderRadius: '9px',
    boxShadow: '0 12px 28px rgba(31, 45, 61, 0.28)',
  });
  layer.appendChild(copy);
  document.body.appendChild(layer);
  const height = rect.height;
  const width = rect.width;
  const moveTo = (px: number, py: number) => {
    layer.style.transform = `translate3d(${px - width / 2}px, ${py - height * GHOST_ANCHOR_Y}px, 0)`;
  };
  moveTo(x, y);
  return { moveTo, remove: () => layer.remove() };
}
