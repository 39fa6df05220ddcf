import type { OilHistoryRow } from '../../../api/macro/oil';

export type HistoryChartRow = { date: string } & Record<string, number | string>;

/**
 * One chart row per date with each fuel's price on that date (a later row
 * for the same date and fuel wins), in ascending date order.
 */
export function pivotHistory(rows: ReadonlyArray<OilHistoryRow>): HistoryChartRow[] {
  const byDate = new Map<string, HistoryChartRow>();
  for (const row of rows) {
    let chartRow = byDate.get(row.date);
    if (!chartRow) {
      chartRow = { date: row.date };
      byDate.set(row.date, chartRow);
    }
    chartRow[row.fuel] = row.price;
  }
  return [...byDate.values()].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

/** "+150" for a rise, "-150" and "0" as they are. */
export function signed(value: number): string {
  return value > 0 ? `+${value}` : String(value);
}

/** Windows grouped by month ("YYYY-MM"), months ascending, windows in answer order. */
export function windowsByMonth<T extends { date: string }>(windows: ReadonlyArray<T>): Array<[string, T[]]> {
  const months = new Map<string, T[]>();
  for (const window of windows) {
    const month = window.date.slice(0, 7);
    const list = months.get(month) ?? [];
    list.push(window);
    months.set(month, list);
  }
  return [...months.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
}
