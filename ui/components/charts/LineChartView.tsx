// The recharts implementation behind LineChart; loaded on first use only.
import { useEffect, useRef, useState } from 'react';
import {
  CartesianGrid,
  Legend,
  Line,
  LineChart as RechartsLineChart,
  ReferenceLine,
  Tooltip,
  XAxis,
  YAxis,
} from 'recharts';
import { loneDot, loneReadings } from './loneReadings';
import type { ChartLine, LineChartProps } from './types';

const DOT = { r: 3 };

/**
 * Every how many rows an X label is drawn so that labels stand at least
 * `gap` px apart. Computed here rather than by the chart library, which
 * measures the text of every label first: for a day of minute samples that
 * measuring costs more than the drawing.
 */
export function tickInterval(rows: number, plotWidth: number, gap: number): number {
  if (rows < 2 || plotWidth <= 0) return 0;
  const step = plotWidth / (rows - 1);
  return Math.max(0, Math.ceil(gap / step) - 1);
}

/**
 * Roughly how wide the widest X label is: digits and Latin letters take
 * about 0.62 em, other characters (Chinese) a full em. Looks at the first,
 * middle and last rows only, which is enough for dates and times.
 */
export function labelWidth(labels: ReadonlyArray<string>, fontSize: number): number {
  let widest = 0;
  for (const label of labels) {
    let width = 0;
    for (const char of label) width += char.charCodeAt(0) < 0x2e80 ? 0.62 : 1;
    widest = Math.max(widest, width * fontSize);
  }
  return widest;
}

/** The width of an element, followed on resize. */
function useWidth(fixed: number | undefined) {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(fixed ?? 0);
  useEffect(() => {
    const element = ref.current;
    if (fixed !== undefined || !element) return;
    setWidth(element.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, [fixed]);
  return [ref, fixed ?? width] as const;
}

export default function LineChartView(props: LineChartProps) {
  const {
    data,
    xKey,
    lines,
    height,
    width,
    margin = { top: 10, right: 16, bottom: 0, left: 0 },
    leftDomain,
    rightDomain,
    referenceLines = [],
    minTickGap = 40,
    tickFontSize = 11,
    legend = false,
    legendFontSize = 12,
    grid = '#eeeeee',
    formatValue,
    formatX,
    formatY,
    background,
  } = props;
  const [box, chartWidth] = useWidth(width);
  const hasRight = lines.some((line) => line.axis === 'right');
  // Y axes take about 60 px each; close enough for spacing labels.
  const plotWidth = chartWidth - (margin.left ?? 0) - (margin.right ?? 0) - (hasRight ? 120 : 60);
  const tick = { fontSize: tickFontSize };
  const xText = (row: Record<string, unknown> | undefined) =>
    row === undefined ? '' : formatX ? formatX(row[xKey]) : String(row[xKey] ?? '');
  const sampleLabels = [data[0], data[Math.floor(data.length / 2)], data[data.length - 1]].map(xText);
  // Labels never overlap, whatever gap was asked for.
  const spacing = Math.max(minTickGap, labelWidth(sampleLabels, tickFontSize) + 8);
  const interval = tickInterval(data.length, plotWidth, spacing);
  // The grid's own generator measures the label of every row, as the axis
  // would; under the labelled rows only, the lines are the same.
  const verticalLines = ({ xAxis }: { xAxis?: { scale?: unknown } }): number[] => {
    const scale = xAxis?.scale;
    if (typeof scale !== 'function') return [];
    const lines: number[] = [];
    for (let i = 0; i < data.length; i += interval + 1) {
      const x = (scale as (value: unknown) => unknown)(data[i][xKey]);
      if (typeof x === 'number' && Number.isFinite(x)) lines.push(x);
    }
    return lines;
  };
  const byName = new Map(lines.map((line) => [line.name, line]));

  const chart = (
    <RechartsLineChart
      data={data as Record<string, unknown>[]}
      margin={margin}
      width={chartWidth}
      height={height}
    >
      {grid !== false && (
        <CartesianGrid strokeDasharray="3 3" stroke={grid} verticalCoordinatesGenerator={verticalLines} />
      )}
      <XAxis
        dataKey={xKey}
        tick={tick}
        interval={interval}
        tickFormatter={formatX ? (value: unknown) => formatX(value) : undefined}
      />
      <YAxis
        yAxisId="left"
        tick={tick}
        domain={leftDomain ?? ['auto', 'auto']}
        allowDataOverflow={leftDomain !== undefined}
        tickFormatter={formatY}
      />
      {hasRight && (
        <YAxis
          yAxisId="right"
          orientation="right"
          tick={tick}
          domain={rightDomain ?? ['auto', 'auto']}
          allowDataOverflow={rightDomain !== undefined}
          tickFormatter={formatY}
        />
      )}
      <Tooltip
        isAnimationActive={false}
        labelFormatter={formatX ? (label: unknown) => formatX(label) : undefined}
        formatter={
          formatValue
            ? (value: unknown, name: unknown) => {
                const line = byName.get(String(name));
                return typeof value === 'number' && line ? formatValue(value, line) : String(value);
              }
            : undefined
        }
      />
      {legend && <Legend wrapperStyle={{ fontSize: legendFontSize }} />}
      {referenceLines.map((ref, index) => (
        <ReferenceLine
          key={index}
          y={ref.y}
          yAxisId={ref.axis ?? 'left'}
          stroke={ref.color ?? '#999999'}
          strokeDasharray="4 4"
          ifOverflow="extendDomain"
          label={
            ref.label
              ? { value: ref.label, position: 'insideTopRight', fontSize: 10, fill: ref.color ?? '#999999' }
              : undefined
          }
        />
      ))}
      {lines.map((line: ChartLine) => (
        <Line
          key={line.key}
          dataKey={line.key}
          name={line.name}
          yAxisId={line.axis ?? 'left'}
          type={line.smooth ? 'monotone' : 'linear'}
          stroke={line.color}
          strokeWidth={line.width ?? 2}
          dot={
            line.dots
              ? DOT
              : loneDot(loneReadings(data, line.key, line.connectNulls), { r: DOT.r, fill: line.color })
          }
          activeDot={line.dots ? { r: 4 } : { r: 3 }}
          connectNulls={line.connectNulls ?? false}
          isAnimationActive={false}
        />
      ))}
    </RechartsLineChart>
  );

  const style = { height, ...(background ? { background, borderRadius: 8 } : {}) };
  return (
    <div className="tessel-chart" ref={box} style={style}>
      {chartWidth > 0 && chart}
    </div>
  );
}
