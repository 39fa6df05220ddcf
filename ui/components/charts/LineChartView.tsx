// The recharts implementation behind LineChart; loaded on first use only.
import {
  CartesianGrid,
  Legend,
  Line,
  LineChart as RechartsLineChart,
  ReferenceLine,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from 'recharts';
import type { ChartLine, LineChartProps } from './types';

const DOT = { r: 3 };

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
  const hasRight = lines.some((line) => line.axis === 'right');
  const tick = { fontSize: tickFontSize };
  const byName = new Map(lines.map((line) => [line.name, line]));

  const chart = (
    <RechartsLineChart
      data={data as Record<string, unknown>[]}
      margin={margin}
      width={width}
      height={width === undefined ? undefined : height}
    >
      {grid !== false && <CartesianGrid strokeDasharray="3 3" stroke={grid} />}
      <XAxis
        dataKey={xKey}
        tick={tick}
        minTickGap={minTickGap}
        interval="preserveStartEnd"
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
          dot={line.dots ? DOT : false}
          activeDot={line.dots ? { r: 4 } : { r: 3 }}
          connectNulls={line.connectNulls ?? false}
          isAnimationActive={false}
        />
      ))}
    </RechartsLineChart>
  );

  const style = background ? { background, borderRadius: 8 } : undefined;
  if (width !== undefined) {
    return (
      <div className="tessel-chart" style={style}>
        {chart}
      </div>
    );
  }
  return (
    <div className="tessel-chart" style={style}>
      <ResponsiveContainer width="100%" height={height}>
        {chart}
      </ResponsiveContainer>
    </div>
  );
}
