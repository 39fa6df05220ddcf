export { LineChart } from './LineChart';
export { paddedDomain } from './domain';
export type { ChartDomain, ChartLine, ChartMargin, ChartReferenceLine, LineChartProps } from './types';
