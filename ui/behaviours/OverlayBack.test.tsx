// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { OverlayBack } from './OverlayBack';

/** Resolves after the next history traversal has been delivered. */
function popped(): Promise<void> {
  return new Promise((resolve) => window.addEventListener('popstate', () => resolve(), { once: true }));
}

async function back() {
  const done = popped();
  history.back();
  await act(() => done);
}

beforeEach(() => {
  history.replaceState({ usr: null, key: 'k1', idx: 0 }, '', '/task/list');
});
afterEach(cleanup);

it('pushes a same-URL sentinel that keeps the router state, and Back closes the overlay', async () => {
  const before = history.length;
  const close = vi.fn();
  const view = render(<OverlayBack open close={close} />);
  expect(history.length).toBe(before + 1);
  expect(location.pathname).toBe('/task/list');
  expect(history.state).toMatchObject({ key: 'k1', idx: 0, __overlay: expect.any(Number) });

  await back();
  expect(close).toHaveBeenCalledTimes(1);
  expect(history.state).toEqual({ usr: null, key: 'k1', idx: 0 });

  // The sentinel was consumed by Back: turning the flag off must not go back again.
  const spy = vi.spyOn(history, 'go');
  view.rerender(<OverlayBack open={false} close={close} />);
  await Promise.resolve();
  expect(spy).not.toHaveBeenCalled();
  spy.mockRestore();
});

it('removes its sentinel when closed otherwise, so the next Back leaves the route', async () => {
  const close = vi.fn();
  const view = render(<OverlayBack open close={close} />);
  const removed = popped();
  view.rerender(<OverlayBack open={false} close={close} />);
  await act(() => removed);
  expect(history.state).toEqual({ usr: null, key: 'k1', idx: 0 });
  expect(close).not.toHaveBeenCalled();
});

it('uses the close operation given when it opened', async () => {
  const atOpen = vi.fn();
  const later = vi.fn();
  const view = render(<OverlayBack open close={atOpen} />);
  view.rerender(<OverlayBack open close={later} />);
  await back();
  expect([atOpen.mock.calls.length, later.mock.calls.length]).toEqual([1, 0]);
});

it('does not undo a navigation that took its owner away', async () => {
  const view = render(<OverlayBack open close={() => {}} />);
  history.pushState({ key: 'k2', idx: 1 }, '', '/me'); // the router moved on
  const spy = vi.spyOn(history, 'go');
  view.unmount();
  await Promise.resolve();
  expect(spy).not.toHaveBeenCalled();
  spy.mockRestore();
});

it('removes both sentinels when a dialog and the page under it close together', async () => {
  const page = vi.fn();
  const dialog = vi.fn();
  const PageWithDialog = ({ open }: { open: boolean }) => (
    <>
      <OverlayBack open={open} close={page} />
      <OverlayBack open={open} close={dialog} />
    </>
  );
  const view = render(<PageWithDialog open />);
  const done = popped();
  view.rerender(<PageWithDialog open={false} />);
  await act(() => done);
  expect(history.state).toEqual({ usr: null, key: 'k1', idx: 0 });
  expect([page.mock.calls.length, dialog.mock.calls.length]).toEqual([0, 0]);
});

it('lets Back close only the overlay opened last', async () => {
  const outer = vi.fn();
  const inner = vi.fn();
  render(<OverlayBack open close={outer} />);
  render(<OverlayBack open close={inner} />);
  await back();
  expect([outer.mock.calls.length, inner.mock.calls.length]).toEqual([0, 1]);
});

it('keeps the outer overlays open when a third one closes otherwise', async () => {
  const outer = vi.fn();
  const middle = vi.fn();
  render(<OverlayBack open close={outer} />);
  render(<OverlayBack open close={middle} />);
  const inner = render(<OverlayBack open close={() => {}} />);
  // Closing the innermost by its own button takes its sentinel away; the
  // traversal lands on the middle one's sentinel, which is not the outer's.
  const done = popped();
  inner.rerender(<OverlayBack open={false} close={() => {}} />);
  await act(() => done);
  expect([outer.mock.calls.length, middle.mock.calls.length]).toEqual([0, 0]);
  await back();
  expect([outer.mock.calls.length, middle.mock.calls.length]).toEqual([0, 1]);
});
