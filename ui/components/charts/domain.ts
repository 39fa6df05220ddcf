import type { ChartDomain } from './types';

/**
 * The range from the lowest to the highest numeric value of the given
 * members over all rows, widened by `pad` on both sides; undefined when no
 * row holds a number (the chart then picks its own range).
 */
export function paddedDomain(
  rows: ReadonlyArray<Record<string, unknown>>,
  keys: ReadonlyArray<string>,
  pad: number,
): ChartDomain | undefined {
  let low = Infinity;
  let high = -Infinity;
  for (const row of rows) {
    for (const key of keys) {
      const value = row[key];
      if (typeof value !== 'number' || !Number.isFinite(value)) continue;
      if (value < low) low = value;
      if (value > high) high = value;
    }
  }
  if (low === Infinity) return undefined;
  // Rounded so that ticks read 7.12 rather than 7.119999999.
  const round = (n: number) => Math.round(n * 1e6) / 1e6;
  return [round(low - pad), round(high + pad)];
}
