import type { HistoryRange, SensorBucket } from '../../../api/monitor';
import { round1 } from '../format';

export interface DeviceChartRow {
  label: string;
  temperature: number | null;
  humidity: number | null;
  temperatureMin: number | null;
  temperatureMax: number | null;
  humidityMin: number | null;
  humidityMax: number | null;
}

function bucketLabel(bucket: SensorBucket, range: HistoryRange): string {
  if (range === 'year') return bucket.label ?? '';
  const time = new Date(bucket.t);
  if (Number.isNaN(time.getTime())) return bucket.label ?? '';
  if (range === 'today') return `${String(time.getHours()).padStart(2, '0')}:00`;
  return `${time.getMonth() + 1}/${time.getDate()}`;
}

/** The average when the bucket has one, else its single value. */
const either = (average: number | null | undefined, single: number | null | undefined) =>
  average === null || average === undefined ? single : average;

/** One row per bucket, every value rounded to one decimal; null leaves a gap. */
export function deviceChartRows(buckets: SensorBucket[], range: HistoryRange): DeviceChartRow[] {
  return buckets.map((bucket) => ({
    label: bucketLabel(bucket, range),
    temperature: round1(either(bucket.temperatureAvg, bucket.temperature)),
    humidity: round1(either(bucket.humidityAvg, bucket.humidity)),
    temperatureMin: round1(bucket.temperatureMin),
    temperatureMax: round1(bucket.temperatureMax),
    humidityMin: round1(bucket.humidityMin),
    humidityMax: round1(bucket.humidityMax),
  }));
}
