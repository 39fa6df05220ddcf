import { lazy, Suspense } from 'react';
import type { LineChartProps } from './types';

// recharts is a large library: it is fetched as its own chunk the first time
// any chart is shown, so screens without charts never pay for it.
const LineChartView = lazy(() => import('./LineChartView'));

/** A line chart; see `LineChartProps` in ./types for every option. */
export function LineChart(props: LineChartProps) {
  const placeholder = (
    <div
      className="tessel-chart-placeholder"
      data-testid="chart-placeholder"
      style={{
        height: props.height,
        background: props.background,
        borderRadius: props.background ? 8 : undefined,
      }}
    />
  );
  return (
    <Suspense fallback={placeholder}>
      <LineChartView {...props} />
    </Suspense>
  );
}
