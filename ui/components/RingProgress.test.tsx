// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ringOffset, RingProgress } from './RingProgress';

afterEach(cleanup);

describe('RingProgress', () => {
  it.each([
    [0.25, 75],
    [1, 0],
    [1.4, 0],
    [-0.5, 100],
    [Number.NaN, 100],
  ])('offsets the arc for percent %s', (percent, offset) => {
    expect(ringOffset(100, percent)).toBeCloseTo(offset);
  });

  it('shows done/target, the tick when completed and the over badge', () => {
    const view = render(<RingProgress percent={0.5} done={1} target={2} />);
    expect(view.container.textContent).toBe('1/2');
    view.rerender(<RingProgress percent={1} done={3} target={2} over={1} completed />);
    expect(view.container.querySelector('polyline')?.getAttribute('points')).toBe('4,12.5 9,17.5 20,6.5');
    expect(view.container.textContent).toBe('+1');
  });
});
