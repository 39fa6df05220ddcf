import type { ServerHistorySample } from '../../../api/monitor';
import { clockTime } from '../format';

export interface ServerChartRow {
  time: string;
  cpu: number | null;
  memory: number | null;
  load: number | null;
  received: number | null;
  sent: number | null;
}

/** Rows of the detail charts never exceed a day of minutes (or the samples). */
const MAX_ROWS = 1440;
/** A step this many times the usual one is an outage, not jitter. */
const GAP_FACTOR = 3;

const numberOr0 = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function row(sample: ServerHistorySample): ServerChartRow {
  return {
    time: clockTime(sample.period),
    cpu: numberOr0(sample.cpu),
    memory: numberOr0(sample.ram) / 1024 ** 3,
    load: numberOr0(sample.load),
    received: numberOr0(sample.netIn) / 1024,
    sent: numberOr0(sample.netOut) / 1024,
  };
}

function blankRow(at: number): ServerChartRow {
  return {
    time: clockTime(new Date(at).toISOString()),
    cpu: null,
    memory: null,
    load: null,
    received: null,
    sent: null,
  };
}

function medianStep(times: number[]): number {
  const steps: number[] = [];
  for (let i = 1; i < times.length; i += 1) {
    const step = times[i] - times[i - 1];
    if (step > 0 && Number.isFinite(step)) steps.push(step);
  }
  if (steps.length === 0) return 0;
  steps.sort((a, b) => a - b);
  return steps[Math.floor(steps.length / 2)];
}

/**
 * One chart row per sample (GB for memory, KB/s for the network). Where the
 * server went silent, empty rows fill the missing time so the lines break
 * and the outage keeps its width on the time axis.
 */
export function serverChartRows(samples: ServerHistorySample[]): ServerChartRow[] {
  const times = samples.map((sample) => Date.parse(sample.period));
  const step = medianStep(times);
  let spare = Math.max(MAX_ROWS - samples.length, 0);
  const rows: ServerChartRow[] = [];
  samples.forEach((sample, i) => {
    const gap = i > 0 ? times[i] - times[i - 1] : 0;
    if (step > 0 && gap > GAP_FACTOR * step) {
      const missing = Math.round(gap / step) - 1;
      // At least one empty row, so the line breaks even when rows run short.
      const fill = Math.max(Math.min(missing, spare), 1);
      spare = Math.max(spare - fill, 0);
      const stride = gap / (fill + 1);
      for (let k = 1; k <= fill; k += 1) rows.push(blankRow(times[i - 1] + k * stride));
    }
    rows.push(row(sample));
  });
  return rows;
}

/** An upper bound a little above the highest value, for axes from 0. */
export function niceMax(values: Array<number | null>): number {
  let high = 0;
  for (const value of values) if (value !== null && value > high) high = value;
  if (high <= 0) return 1;
  const magnitude = 10 ** Math.floor(Math.log10(high));
  return (Math.ceil((high / magnitude) * 2) / 2) * magnitude;
}
