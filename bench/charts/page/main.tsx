// Renders a day of minute samples (1,440 points, two lines on two axes, an
// outage gap, min/max lines) with the app's chart component, and the same
// points as one hand-made SVG polyline for reference. Times run from the
// render call until the lines are in the document and laid out.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { LineChart } from '../../../ui/components/charts';

declare global {
  interface Window {
    benchResult?: unknown;
    benchError?: string;
  }
}

const POINTS = 1440;
const RUNS = new URLSearchParams(location.search).has('smoke') ? 3 : 15;
const WIDTH = 405;
const HEIGHT = 220;

const rows = Array.from({ length: POINTS }, (_, minute) => {
  const outage = minute >= 600 && minute < 630;
  return {
    time: `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`,
    cpu: outage ? null : 20 + 15 * Math.sin(minute / 90) + ((minute * 7919) % 13),
    memory: outage ? null : 2.1 + 0.4 * Math.cos(minute / 200),
  };
});

const host = document.getElementById('chart') as HTMLElement;

async function untilDrawn(selector: string, count: number): Promise<void> {
  for (;;) {
    const found = host.querySelectorAll<SVGGraphicsElement>(selector);
    if (found.length >= count) {
      found[0].getBBox(); // forces layout of the drawn lines
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const chart = (
  <LineChart
    data={rows}
    xKey="time"
    width={WIDTH}
    height={HEIGHT}
    lines={[
      { key: 'cpu', name: 'CPU %', color: '#1677ff' },
      { key: 'memory', name: '内存 GB', color: '#52c41a', axis: 'right' },
    ]}
    referenceLines={[
      { y: 5, label: 'min' },
      { y: 50, label: 'max' },
    ]}
  />
);

function Polyline() {
  const values = rows.map((row) => row.cpu ?? 0);
  const max = Math.max(...values);
  const points = values
    .map((value, i) => `${(i / POINTS) * WIDTH},${HEIGHT - (value / max) * HEIGHT}`)
    .join(' ');
  return (
    <svg width={WIDTH} height={HEIGHT}>
      <polyline className="ref-line" points={points} fill="none" stroke="#1677ff" />
    </svg>
  );
}

async function time(element: React.ReactElement, selector: string, count: number): Promise<number> {
  const root = createRoot(host);
  const start = performance.now();
  flushSync(() => root.render(element));
  await untilDrawn(selector, count);
  const elapsed = performance.now() - start;
  root.unmount();
  return elapsed;
}

async function main() {
  // The first chart also fetches the chart library's chunk.
  const firstMs = await time(chart, 'path.recharts-line-curve', 2);
  const chartMs: number[] = [];
  const referenceMs: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    chartMs.push(await time(chart, 'path.recharts-line-curve', 2));
    referenceMs.push(await time(<Polyline />, 'polyline.ref-line', 1));
  }
  const chart50 = median(chartMs);
  const reference50 = median(referenceMs);
  window.benchResult = {
    points: POINTS,
    runs: RUNS,
    firstMs,
    chartMs: chart50,
    chartMaxMs: Math.max(...chartMs),
    referenceMs: reference50,
    ratio: chart50 / reference50,
  };
}

main().catch((error: unknown) => {
  window.benchError = String(error instanceof Error ? (error.stack ?? error.message) : error);
});
