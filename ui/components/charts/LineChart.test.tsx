// @vitest-environment jsdom
import { cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LineChart, paddedDomain } from '.';
import { labelWidth, tickInterval } from './LineChartView';
import { loneReadings } from './loneReadings';

afterEach(cleanup);

const rows = [
  { t: '01', a: 1, b: 10 },
  { t: '02', a: null, b: null },
  { t: '03', a: 3, b: 30 },
  { t: '04', a: 4, b: 40 },
];

function curve(container: HTMLElement, color: string): string {
  return container.querySelector(`path.recharts-line-curve[stroke="${color}"]`)?.getAttribute('d') ?? '';
}

describe('LineChart', () => {
  it('shows a placeholder of its height, then bridges or breaks each line at nulls', async () => {
    const view = render(
      <LineChart
        data={rows}
        xKey="t"
        height={200}
        width={400}
        lines={[
          { key: 'a', name: 'A', color: '#111111', connectNulls: true },
          { key: 'b', name: 'B', color: '#222222', axis: 'right' },
        ]}
        referenceLines={[{ y: 2, label: 'min' }]}
      />,
    );
    const placeholder = view.getByTestId('chart-placeholder');
    expect(placeholder.style.height).toBe('200px');

    await waitFor(() => expect(curve(view.container, '#111111')).not.toBe(''), { timeout: 15000 });
    // One move-to for the bridged line, two for the one with a gap.
    expect(curve(view.container, '#111111').match(/M/g)).toHaveLength(1);
    expect(curve(view.container, '#222222').match(/M/g)).toHaveLength(2);
    expect(view.container.querySelectorAll('.recharts-yAxis')).toHaveLength(2);
    expect(
      view.container.querySelector('.recharts-reference-line line')?.getAttribute('stroke-dasharray'),
    ).toBe('4 4');
    // No dots unless asked for, but on a reading no segment can show: B's first, before its gap.
    const dots = view.container.querySelectorAll('.recharts-line-dots circle');
    expect([...dots].map((dot) => dot.getAttribute('fill'))).toEqual(['#222222']);
    expect(view.container.querySelectorAll('.recharts-line-dots')).toHaveLength(1);
    // The chart library's first import is slow on a busy machine.
  }, 30_000);
});

describe('loneReadings', () => {
  it.each([
    { values: [1, null, 3, 4, null, 6], bridged: false, lone: [0, 5] },
    { values: [null, 2, null], bridged: false, lone: [1] },
    { values: [1, 2], bridged: false, lone: [] },
    { values: [null, 2, null, null], bridged: true, lone: [1] },
    { values: [1, null, 3], bridged: true, lone: [] },
    { values: [null, 'n/a', null], bridged: false, lone: [] },
  ])('$values (bridged $bridged): $lone', ({ values, bridged, lone }) => {
    const rows = values.map((v) => ({ v }));
    expect([...loneReadings(rows, 'v', bridged)]).toEqual(lone);
  });
});

describe('paddedDomain', () => {
  it.each([
    [
      [
        { p: 7.5, q: 7.9 },
        { p: 7.2, q: null },
      ],
      0.1,
      [7.1, 8],
    ],
    [[{ p: 'x' }, {}], 0.1, undefined],
    [[{ p: -1 }], 0.5, [-1.5, -0.5]],
  ])('widens the data range of %j by %s', (data, pad, expected) => {
    expect(paddedDomain(data, ['p', 'q'], pad)).toEqual(expected);
  });
});

describe('tickInterval', () => {
  it.each([
    // A day of minutes on 300 px: a label every 192 rows, 40.03 px apart.
    [1440, 300, 40, 191],
    // Few rows far apart: every label.
    [12, 300, 40, 1],
    [5, 300, 40, 0],
    [1, 300, 40, 0],
    [100, 0, 40, 0],
  ])('%s rows over %s px, %s px apart → every %s+1', (rows, width, gap, interval) => {
    expect(tickInterval(rows, width, gap)).toBe(interval);
  });
});

describe('labelWidth', () => {
  it('estimates the widest label, Chinese characters a full em', () => {
    expect(labelWidth(['12:00', '2026-06-18'], 10)).toBeCloseTo(62);
    expect(labelWidth(['一月', 'Q1'], 10)).toBeCloseTo(20);
    expect(labelWidth([], 10)).toBe(0);
  });
});
