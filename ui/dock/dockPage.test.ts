// @vitest-environment jsdom
import { beforeEach, expect, it, vi } from 'vitest';
import { applyDock, applyPendingState, applyTheme, attachBall } from './dockPage';

let ball: HTMLElement;
let calls: [string, Record<string, unknown> | undefined][];
const win: { __SCALE?: number } = {};

function pointer(type: string, x = 0, y = 0) {
  // jsdom has no PointerEvent: a MouseEvent with a pointer id does.
  const event = new MouseEvent(type, { screenX: x, screenY: y, bubbles: true });
  Object.defineProperty(event, 'pointerId', { value: 1 });
  ball.dispatchEvent(event);
}

beforeEach(() => {
  document.body.className = 'dock-left theme-light';
  ball = document.createElement('div');
  ball.setPointerCapture = vi.fn();
  ball.releasePointerCapture = vi.fn(() => {
    throw new Error('already released');
  });
  document.body.append(ball);
  calls = [];
  win.__SCALE = undefined;
  attachBall(ball, win, async (command, args) => {
    calls.push([command, args]);
  });
});

it('sets the edge and theme classes, keeping the edge on a theme change', () => {
  applyDock(document.body, 'right', 'dark');
  expect(document.body.className).toBe('dock-right theme-dark');
  applyTheme(document.body, 'light');
  expect(document.body.className).toBe('dock-right theme-light');
  document.body.className = 'other';
  applyTheme(document.body, 'dark');
  expect(document.body.className).toBe('dock-left theme-dark');
});

it('takes up the edge and theme the host left before the page started', () => {
  applyPendingState(document.body, undefined);
  expect(document.body.className).toBe('dock-left theme-light');
  applyPendingState(document.body, { theme: 'dark' });
  expect(document.body.className).toBe('dock-left theme-dark');
  applyPendingState(document.body, { edge: 'bottom', theme: 'light' });
  expect(document.body.className).toBe('dock-bottom theme-light');
});

it('tells a click (4 px of travel or less) from a drag', () => {
  pointer('pointerdown', 10, 10);
  pointer('pointermove', 12, 11);
  pointer('pointermove', 13, 11); // travel 4: still a click
  pointer('pointerup', 13, 11);
  expect(calls.map(([name]) => name)).toEqual(['dock_drag_start', 'dock_click']);
});

it('sends moves past the threshold scaled to physical pixels, then a drag end', () => {
  win.__SCALE = 1.25;
  pointer('pointerdown', 10, 10);
  pointer('pointermove', 13, 10); // travel 3
  pointer('pointermove', 13, 10); // no movement: ignored
  pointer('pointermove', 15, 12); // travel 7: sent
  pointer('pointerup', 15, 12);
  expect(calls).toEqual([
    ['dock_drag_start', undefined],
    ['dock_drag_move', { dx: 3, dy: 3 }], // round(2 × 1.25) = 3
    ['dock_drag_end', undefined],
  ]);
});

it('ends a cancelled press as a drag and reports hover', () => {
  pointer('pointerenter');
  pointer('pointerdown');
  pointer('pointercancel');
  pointer('pointerleave');
  expect(calls.map(([name]) => name)).toEqual([
    'dock_hover_start',
    'dock_drag_start',
    'dock_drag_end',
    'dock_hover_end',
  ]);
});
