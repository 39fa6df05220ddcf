import './TrendBadge.css';

export type Trend = 'up' | 'down' | 'flat' | 'volatile';

export interface TrendResult {
  trend: Trend;
  /** Percentage change from the first to the last number looked at; not rounded. */
  change: number;
}

const WINDOW = 6;

function isNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/**
 * The trend of the last six entries of a series (oldest first): flat when the
 * first and last number differ by less than 1%, up or down when every step
 * rises or falls, volatile otherwise. Entries that are not numbers are skipped.
 */
export function calcTrend(series: ReadonlyArray<unknown>): TrendResult {
  if (series.length < 2) return { trend: 'flat', change: 0 };
  const kept = series.slice(-Math.min(WINDOW, series.length)).filter(isNumber);
  if (kept.length < 2) return { trend: 'flat', change: 0 };
  const first = kept[0];
  const last = kept[kept.length - 1];
  const change = first === 0 ? 0 : ((last - first) / Math.abs(first)) * 100;
  if (Math.abs(change) < 1) return { trend: 'flat', change };
  let rises = 0;
  let falls = 0;
  for (let i = 1; i < kept.length; i++) {
    if (kept[i] > kept[i - 1]) rises++;
    else if (kept[i] < kept[i - 1]) falls++;
  }
  const steps = kept.length - 1;
  if (rises === steps) return { trend: 'up', change };
  if (falls === steps) return { trend: 'down', change };
  return { trend: 'volatile', change };
}

/** The last row, searching from the end, whose `value` is a number. */
export function lastPoint<T extends { value?: unknown }>(rows: ReadonlyArray<T> | undefined): T | undefined {
  if (!rows) return undefined;
  for (let i = rows.length - 1; i >= 0; i--) {
    if (isNumber(rows[i].value)) return rows[i];
  }
  return undefined;
}

const LOOKS: Record<Trend, { icon: string; label: string }> = {
  up: { icon: '↑', label: '上升' },
  down: { icon: '↓', label: '下降' },
  flat: { icon: '=', label: '持平' },
  volatile: { icon: '∿', label: '震荡' },
};

/** An inline badge for a trend; anything unknown is drawn as flat. */
export function TrendBadge({ trend, showText = true }: { trend?: Trend | string; showText?: boolean }) {
  const key: Trend = trend && trend in LOOKS ? (trend as Trend) : 'flat';
  const look = LOOKS[key];
  return (
    <span className={`trend-badge trend-${key}`} data-trend={key}>
      <b className="trend-badge-icon">{look.icon}</b>
      {showText && <span>{look.label}</span>}
    </span>
  );
}
