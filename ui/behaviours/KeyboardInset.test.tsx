// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { keyboardInset, useKeyboardInset } from './KeyboardInset';

afterEach(cleanup);

it.each([
  { inner: 720, height: 640, top: 0, inset: 0 }, // 80 px: an address bar, not a keyboard
  { inner: 720, height: 630, top: 0, inset: 0 }, // exactly 90 px
  { inner: 720, height: 629, top: 0, inset: 91 },
  { inner: 720, height: 459.6, top: 0, inset: 260 }, // 260.4 px
  { inner: 720, height: 400, top: 100, inset: 220 }, // viewport scrolled up by 100
  { inner: 720, height: 720, top: 0, inset: 0 },
])('covered $inner − $height − $top → $inset', ({ inner, height, top, inset }) => {
  expect(keyboardInset(inner, height, top)).toBe(inset);
});

function Shown() {
  return <span>{useKeyboardInset()}</span>;
}

it('follows the visible viewport and is 0 without one', () => {
  const viewport = Object.assign(new EventTarget(), { height: 720, offsetTop: 0 });
  vi.stubGlobal('visualViewport', viewport);
  vi.stubGlobal('innerHeight', 720);
  const view = render(<Shown />);
  expect(view.container.textContent).toBe('0');
  act(() => {
    viewport.height = 420;
    viewport.dispatchEvent(new Event('resize'));
  });
  expect(view.container.textContent).toBe('300');
  act(() => {
    viewport.offsetTop = 250;
    viewport.dispatchEvent(new Event('scroll'));
  });
  expect(view.container.textContent).toBe('0');
  view.unmount();

  vi.stubGlobal('visualViewport', undefined);
  expect(render(<Shown />).container.textContent).toBe('0');
});
