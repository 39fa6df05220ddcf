import { DotLoading, Segmented } from 'antd-mobile';
import { useEffect, useState } from 'react';
import { mihomeApi, type HistoryRange, type SensorBucket, type SensorDevice } from '../../../api/monitor';
import { errorMessage } from '../../../behaviours/errorMessage';
import { round1Text } from '../format';
import { AliasDialog } from './AliasDialog';
import { DeviceChart } from './DeviceChart';

const RANGES: Array<{ value: HistoryRange; label: string }> = [
  { value: 'today', label: '今天' },
  { value: 'month', label: '月' },
  { value: 'year', label: '年' },
];

const valueOrDash = (value: number | null | undefined) => round1Text(value) || '—';

function SampleRow({ device }: { device: SensorDevice }) {
  const latest = device.latest;
  if (!latest) {
    const hour = String(new Date().getHours()).padStart(2, '0');
    return <div className="device-sample device-sample-none">暂无样本（今天 {hour}:00 起每小时采样）</div>;
  }
  return (
    <div className="device-sample">
      <span>
        温度 {valueOrDash(latest.temperature)}℃
        {latest.temperatureMin !== undefined && (
          <span className="device-sample-range">
            {' '}
            {round1Text(latest.temperatureMin)}~{round1Text(latest.temperatureMax)}℃
          </span>
        )}
      </span>
      <span>
        湿度 {valueOrDash(latest.humidity)}%
        {latest.humidityMin !== undefined && (
          <span className="device-sample-range">
            {' '}
            {round1Text(latest.humidityMin)}~{round1Text(latest.humidityMax)}%
          </span>
        )}
      </span>
    </div>
  );
}

/** One sensor: its latest reading and a chart over today, the month or the year. */
export function DeviceCard({
  device,
  refreshCount,
  onRenamed,
}: {
  device: SensorDevice;
  refreshCount: number;
  onRenamed: () => void;
}) {
  const [range, setRange] = useState<HistoryRange>('today');
  const [buckets, setBuckets] = useState<SensorBucket[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [renaming, setRenaming] = useState(false);

  useEffect(() => {
    let current = true;
    setLoading(true);
    setError('');
    mihomeApi.history(device.did, range).then(
      (answer) => {
        if (!current) return;
        setBuckets(answer);
        setError('');
        setLoading(false);
      },
      (failure: unknown) => {
        if (!current) return;
        setError(errorMessage(failure, '加载失败'));
        setLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [device.did, range, refreshCount]);

  const missing = device.missingDays?.length ?? 0;
  let chart;
  if (error) chart = <div className="device-error">{error}</div>;
  else if (loading && buckets === null) chart = <DotLoading color="primary" />;
  else if (buckets !== null) chart = <DeviceChart buckets={buckets} range={range} />;

  return (
    <div className="device-card" data-did={device.did}>
      <div className="device-head">
        <span className="device-title">{device.title ?? device.name}</span>
        {device.battery !== null && device.battery !== undefined && (
          <span className="device-pill">电量 {device.battery}%</span>
        )}
        <a className="device-rename" onClick={() => setRenaming(true)}>
          改别名
        </a>
        {missing > 0 && <span className="device-missing">缺 {missing} 天</span>}
      </div>
      <SampleRow device={device} />
      <Segmented
        className="device-ranges"
        options={RANGES}
        value={range}
        onChange={(value) => setRange(value as HistoryRange)}
      />
      <div className="device-chart-area">{chart}</div>
      <AliasDialog
        visible={renaming}
        device={device}
        onClose={() => setRenaming(false)}
        onSaved={onRenamed}
      />
    </div>
  );
}
