// A line without dots shows a reading only as an end of a segment, so a
// reading with nothing to join draws nothing at all: one between two gaps,
// the only one so far (the day's first hour), or the only one of a line that
// bridges its gaps. Those readings get a dot of their own; no other does.
import type { DotItemDotProps } from 'recharts';

/** Rows (by index) whose value under `key` no line segment can show. */
export function loneReadings<Row extends object>(
  rows: ReadonlyArray<Row>,
  key: keyof Row,
  bridged = false,
): Set<number> {
  const present = (at: number) => typeof rows[at]?.[key] === 'number';
  const lone = new Set<number>();
  if (bridged) {
    const readings = rows.flatMap((_, at) => (present(at) ? [at] : []));
    if (readings.length === 1) lone.add(readings[0]);
    return lone;
  }
  rows.forEach((_, at) => {
    if (present(at) && !present(at - 1) && !present(at + 1)) lone.add(at);
  });
  return lone;
}

export interface LoneDotStyle {
  r: number;
  fill: string;
  fillOpacity?: number;
  className?: string;
}

/** The `dot` of a chart line that draws only its lone readings; none at all (no dot layer) without any. */
export function loneDot(lone: ReadonlySet<number>, style: LoneDotStyle) {
  if (lone.size === 0) return false;
  return function LoneDot({ index, cx, cy }: DotItemDotProps) {
    if (!lone.has(index) || cx === undefined || cy === undefined) return null;
    return <circle cx={cx} cy={cy} {...style} />;
  };
}
