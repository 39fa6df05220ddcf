// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BURST_SHOW_MS, burstDots, Celebrate } from './Celebrate';

afterEach(cleanup);

describe('Celebrate', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    Object.defineProperty(navigator, 'vibrate', { value: vi.fn(), configurable: true });
  });
  afterEach(() => vi.useRealTimers());

  it('places 14 dots by angle, distance, delay and colour', () => {
    const dots = burstDots('#00b578');
    expect(dots).toHaveLength(14);
    expect(dots.slice(0, 4)).toEqual([
      { angle: -8, distance: 26, delayMs: 0, color: '#ffc53d' },
      { angle: 360 / 14 + 8, distance: 34, delayMs: 40, color: '#00b578' },
      { angle: (360 / 14) * 2 - 8, distance: 42, delayMs: 80, color: '#00b578' },
      { angle: (360 / 14) * 3 + 8, distance: 50, delayMs: 0, color: '#ffc53d' },
    ]);
    expect(dots[13]).toEqual({ angle: (360 / 14) * 13 + 8, distance: 34, delayMs: 40, color: '#00b578' });
  });

  it('bursts when the counter rises, not on first display or back to 0, for 900 ms from the last rise', () => {
    const view = render(<Celebrate fire={3} />);
    const shown = () => view.container.querySelector('.celebrate') !== null;
    expect(shown()).toBe(false);

    view.rerender(<Celebrate fire={4} />);
    expect(shown()).toBe(true);
    expect(navigator.vibrate).toHaveBeenCalledWith(18);
    act(() => vi.advanceTimersByTime(BURST_SHOW_MS - 100));
    view.rerender(<Celebrate fire={5} />); // restarts
    act(() => vi.advanceTimersByTime(BURST_SHOW_MS - 1));
    expect(shown()).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toBe(false);

    view.rerender(<Celebrate fire={0} />);
    expect(shown()).toBe(false);
    expect(navigator.vibrate).toHaveBeenCalledTimes(2);
  });
});
