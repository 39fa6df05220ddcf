import { lazy, Suspense, useMemo } from 'react';
import type { HistoryRange, SensorBucket } from '../../../api/monitor';
import { deviceChartRows } from './deviceChartRows';

// The shared chart component has no dashed or per-axis styled lines, which
// the min/max series need, so this chart draws on the library directly, in
// its own lazily loaded chunk.
const DeviceChartView = lazy(() => import('./DeviceChartView'));

export const DEVICE_CHART_HEIGHT = 220;

export function DeviceChart({ buckets, range }: { buckets: SensorBucket[]; range: HistoryRange }) {
  const rows = useMemo(() => deviceChartRows(buckets, range), [buckets, range]);
  if (rows.length === 0) return <div className="device-chart-empty">该视图暂无数据</div>;
  return (
    <div className="device-chart" data-range={range}>
      <Suspense fallback={<div style={{ height: DEVICE_CHART_HEIGHT }} />}>
        <DeviceChartView rows={rows} range={range} />
      </Suspense>
    </div>
  );
}
