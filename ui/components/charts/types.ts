// Plain props of the shared line chart. The types live apart from the
// recharts code so that screens can import them without pulling in the chart
// library before a chart is shown.

/** One line of the chart. */
export interface ChartLine {
  /** Member of each data row holding this line's value (number, or null/absent for no value). */
  key: string;
  /** Name in the legend and the tooltip. */
  name: string;
  /** Stroke colour, e.g. "#1677ff". */
  color: string;
  /** Y axis the line is scaled on; default "left". */
  axis?: 'left' | 'right';
  /** true: bridge rows without a value (prices between adjustments); false (default): leave a gap (outages). */
  connectNulls?: boolean;
  /** Round dots of radius 3 on every point; default none (long series). */
  dots?: boolean;
  /** Smooth (monotone) curve instead of straight segments; default false. */
  smooth?: boolean;
  /** Stroke width in px; default 2. */
  width?: number;
}

/** Dashed horizontal line at a fixed value, e.g. a series' minimum or maximum. */
export interface ChartReferenceLine {
  y: number;
  axis?: 'left' | 'right';
  color?: string;
  label?: string;
}

/** Lowest and highest value of an axis. */
export type ChartDomain = [number, number];

export interface ChartMargin {
  top?: number;
  right?: number;
  bottom?: number;
  left?: number;
}

export interface LineChartProps {
  /** Rows in drawing order; each holds the X value under `xKey` and each line's value under its `key`. */
  data: ReadonlyArray<Record<string, unknown>>;
  xKey: string;
  lines: ReadonlyArray<ChartLine>;
  /** Height in px; the placeholder shown while the chart library loads has the same height. */
  height: number;
  /** Fixed width in px; default: the width of the parent, followed on resize. */
  width?: number;
  margin?: ChartMargin;
  /** Fixed range of the left / right Y axis (see `paddedDomain`); default: chosen from the data. */
  leftDomain?: ChartDomain;
  rightDomain?: ChartDomain;
  referenceLines?: ReadonlyArray<ChartReferenceLine>;
  /** Smallest distance in px between two X tick labels (centre to centre, and never so close that they overlap); labels in between are left out. Default 40. */
  minTickGap?: number;
  /** Font size of the axis labels in px; default 11. */
  tickFontSize?: number;
  /** Show a legend; default false. */
  legend?: boolean;
  legendFontSize?: number;
  /** Dashed grid (3/3) in this colour; default "#eeeeee". `false` hides it. */
  grid?: string | false;
  /** Text of a value in the tooltip; default the value as is. */
  formatValue?: (value: number, line: ChartLine) => string;
  /** Text of an X value on the axis and in the tooltip; default the value as is. */
  formatX?: (value: unknown) => string;
  /** Text of a Y tick; default the value as is. */
  formatY?: (value: number) => string;
  /** Panel behind the chart, e.g. "#fafafa" with rounded corners; default none. */
  background?: string;
}
