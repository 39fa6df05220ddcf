// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { RefreshOnVisible } from './RefreshOnVisible';

let visibility: DocumentVisibilityState;

beforeEach(() => {
  vi.useFakeTimers();
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const visible = () => document.dispatchEvent(new Event('visibilitychange'));
const focus = () => window.dispatchEvent(new Event('focus'));

it.each([
  { name: 'focus 200 ms after visibility is dropped', steps: [visible, 200, focus], calls: 1 },
  { name: 'focus 300 ms after visibility reloads again', steps: [visible, 300, focus], calls: 2 },
  { name: 'visibility and focus together reload once', steps: [focus, visible], calls: 1 },
  {
    name: 'the guard runs from the last call, not the last event',
    steps: [visible, 200, focus, 200, focus],
    calls: 2,
  },
])('$name', ({ steps, calls }) => {
  const reload = vi.fn();
  render(<RefreshOnVisible reload={reload} />);
  for (const step of steps) {
    if (typeof step === 'number') vi.advanceTimersByTime(step);
    else step();
  }
  expect(reload).toHaveBeenCalledTimes(calls);
});

it('ignores the page becoming hidden, calls the latest reload, and stops when removed', () => {
  const first = vi.fn();
  const latest = vi.fn();
  const view = render(<RefreshOnVisible reload={first} />);
  visibility = 'hidden';
  visible();
  view.rerender(<RefreshOnVisible reload={latest} />);
  visibility = 'visible';
  visible();
  expect([first.mock.calls.length, latest.mock.calls.length]).toEqual([0, 1]);

  view.unmount();
  vi.advanceTimersByTime(1000);
  focus();
  expect(latest).toHaveBeenCalledTimes(1);
});
