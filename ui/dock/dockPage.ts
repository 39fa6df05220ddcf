// The dock page's behaviour: the host sets the ball's edge and theme by
// script; pointer events go back to the host as dock commands, with a
// short travel threshold that tells a click from a drag.
//
// Drag deltas are taken between screen positions: the host moves this very
// window under the pointer, so positions relative to the window would see
// each move undone by the next event and the ball would lag and jitter.
export const CLICK_TRAVEL = 4;

export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export function applyDock(body: HTMLElement, edge: string, theme: string): void {
  body.className = `dock-${edge} theme-${theme}`;
}

export function applyTheme(body: HTMLElement, theme: string): void {
  const edgeClass = Array.from(body.classList).find((name) => name.startsWith('dock-')) ?? 'dock-left';
  body.className = `${edgeClass} theme-${theme}`;
}

export interface DockState {
  edge?: string;
  theme?: string;
}

/** Applies what the host sent before this script started, if anything. */
export function applyPendingState(body: HTMLElement, state: DockState | undefined): void {
  if (!state?.theme) return;
  if (state.edge) applyDock(body, state.edge, state.theme);
  else applyTheme(body, state.theme);
}

function scaleOf(win: { __SCALE?: number }): number {
  const scale = win.__SCALE;
  return typeof scale === 'number' && scale !== 0 && Number.isFinite(scale) ? scale : 1;
}

/** Wires the ball's pointer events to the host's dock commands. */
export function attachBall(ball: HTMLElement, win: { __SCALE?: number }, invoke: Invoke): void {
  let pressed = false;
  let travel = 0;
  let lastX = 0;
  let lastY = 0;
  // Results are not needed; a failed call must not surface as an error.
  const send = (command: string, args?: Record<string, unknown>) =>
    void invoke(command, args).catch(() => {});

  ball.addEventListener('pointerenter', () => send('dock_hover_start'));
  ball.addEventListener('pointerleave', () => send('dock_hover_end'));
  ball.addEventListener('contextmenu', (event) => event.preventDefault());
  ball.addEventListener('pointerdown', (event) => {
    pressed = true;
    travel = 0;
    lastX = event.screenX;
    lastY = event.screenY;
    try {
      ball.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured.
    }
    send('dock_drag_start');
  });
  ball.addEventListener('pointermove', (event) => {
    if (!pressed) return;
    const dx = event.screenX - lastX;
    const dy = event.screenY - lastY;
    if (dx === 0 && dy === 0) return;
    lastX = event.screenX;
    lastY = event.screenY;
    travel += Math.abs(dx) + Math.abs(dy);
    if (travel <= CLICK_TRAVEL) return;
    const scale = scaleOf(win);
    send('dock_drag_move', { dx: Math.round(dx * scale), dy: Math.round(dy * scale) });
  });
  ball.addEventListener('pointerup', (event) => {
    if (!pressed) return;
    pressed = false;
    try {
      ball.releasePointerCapture(event.pointerId);
    } catch {
      // Already released.
    }
    send(travel <= CLICK_TRAVEL ? 'dock_click' : 'dock_drag_end');
  });
  ball.addEventListener('pointercancel', () => {
    pressed = false;
    send('dock_drag_end');
  });
}
