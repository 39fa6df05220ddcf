import { LineChart, type ChartDomain } from '../../../components/charts';
import type { ServerChartRow } from './serverChartRows';

interface SeriesLine {
  key: keyof ServerChartRow;
  name: string;
  color: string;
}

const MARGIN = { top: 6, right: 12, left: -8, bottom: 0 };

const formatTick = (value: number) => String(Math.round(value * 100) / 100);
const formatValue = (value: number) => String(Math.round(value * 100) / 100);

/** A titled card with one 24-hour line chart. */
export function ServerChartCard({
  title,
  rows,
  lines,
  domain,
}: {
  title: string;
  rows: ServerChartRow[];
  lines: SeriesLine[];
  domain: ChartDomain;
}) {
  return (
    <section className="server-chart-card" data-title={title}>
      <h2 className="server-chart-title">{title}</h2>
      <LineChart
        data={rows as unknown as Record<string, unknown>[]}
        xKey="time"
        height={180}
        margin={MARGIN}
        background="#fafafa"
        grid="#e5e5e5"
        minTickGap={40}
        tickFontSize={10}
        legend
        legendFontSize={12}
        leftDomain={domain}
        formatY={formatTick}
        formatValue={formatValue}
        lines={lines.map((line) => ({ ...line, smooth: true, width: 1.5 }))}
      />
    </section>
  );
}
