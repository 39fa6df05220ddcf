// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { calcTrend, lastPoint, TrendBadge } from './TrendBadge';

afterEach(cleanup);

describe('calcTrend', () => {
  it.each([
    [[100, 101, 102, 103], 'up', 3],
    [[100, 100.5], 'flat', 0.5],
    [[100, 103, 102, 105], 'volatile', 5],
    [[10, 9, 8], 'down', -20],
    [[0, 5, 9], 'flat', 0],
    [[42], 'flat', 0],
    [[], 'flat', 0],
    // Only the last six count: the window 9 … 4.
    [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4], 'down', -55.556],
    // Rises overall with one equal pair.
    [[100, 102, 102, 104], 'volatile', 4],
    // A zigzag within 1% of its start is flat.
    [[100, 100.8, 99.6, 100.5], 'flat', 0.5],
    // Non-numbers are skipped inside the window.
    [[100, '--', null, 110], 'up', 10],
    [['待公布', '待公布'], 'flat', 0],
  ])('%j is %s', (series, trend, change) => {
    const result = calcTrend(series);
    expect(result.trend).toBe(trend);
    expect(result.change).toBeCloseTo(change);
  });
});

describe('lastPoint', () => {
  it('finds the last numeric value, skipping text and missing values', () => {
    const rows = [{ value: 1 }, { value: 2, period: 'x' }, { value: '--' }, {}];
    expect(lastPoint(rows)).toBe(rows[1]);
    expect(lastPoint([{ value: 'n/a' }])).toBeUndefined();
    expect(lastPoint(undefined)).toBeUndefined();
  });
});

describe('TrendBadge', () => {
  it('draws its icon and label, and anything unknown as flat', () => {
    const view = render(<TrendBadge trend="volatile" />);
    expect(view.container.textContent).toBe('∿震荡');
    view.rerender(<TrendBadge trend="sideways" />);
    expect(view.container.textContent).toBe('=持平');
    view.rerender(<TrendBadge trend="down" showText={false} />);
    expect(view.container.textContent).toBe('↓');
  });
});
