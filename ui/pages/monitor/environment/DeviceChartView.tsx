// The dual-axis temperature and humidity chart; its own chunk, loaded with
// the chart library the first time a device card shows a chart.
import { CartesianGrid, Legend, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import type { HistoryRange } from '../../../api/monitor';
import { loneDot, loneReadings } from '../../../components/charts/loneReadings';
import type { DeviceChartRow } from './deviceChartRows';

interface Series {
  key: keyof DeviceChartRow;
  name: string;
  axis: 'temp' | 'hum';
  color: string;
  width: number;
  extreme?: number; // opacity of a dashed min/max line
}

const TEMPERATURE = '#1677ff';
const HUMIDITY = '#00b578';

const SERIES: Series[] = [
  { key: 'temperature', name: '温度', axis: 'temp', color: TEMPERATURE, width: 1.8 },
  { key: 'humidity', name: '湿度', axis: 'hum', color: HUMIDITY, width: 1.8 },
  { key: 'temperatureMin', name: '温/最低', axis: 'temp', color: TEMPERATURE, width: 1, extreme: 0.45 },
  { key: 'temperatureMax', name: '温/最高', axis: 'temp', color: TEMPERATURE, width: 1, extreme: 0.45 },
  { key: 'humidityMin', name: '湿/最低', axis: 'hum', color: HUMIDITY, width: 1, extreme: 0.4 },
  { key: 'humidityMax', name: '湿/最高', axis: 'hum', color: HUMIDITY, width: 1, extreme: 0.4 },
];

const TICK = { fontSize: 10 };

export default function DeviceChartView({ rows, range }: { rows: DeviceChartRow[]; range: HistoryRange }) {
  const series = range === 'today' ? SERIES.filter((line) => line.extreme === undefined) : SERIES;
  return (
    <ResponsiveContainer width="100%" height={220}>
      <LineChart data={rows} margin={{ top: 6, right: 6, left: -6, bottom: 0 }}>
        <CartesianGrid strokeDasharray="3 3" stroke="#eeeeee" />
        <XAxis
          dataKey="label"
          tick={TICK}
          minTickGap={range === 'today' ? 30 : 20}
          interval="preserveStartEnd"
        />
        <YAxis
          yAxisId="temp"
          width={36}
          tick={TICK}
          domain={['auto', 'auto']}
          tickFormatter={(value: number) => `${value}°`}
        />
        <YAxis
          yAxisId="hum"
          orientation="right"
          width={40}
          tick={TICK}
          domain={['auto', 'auto']}
          tickFormatter={(value: number) => `${value}%`}
        />
        <Tooltip isAnimationActive={false} />
        <Legend wrapperStyle={{ fontSize: 11 }} />
        {series.map((line) => (
          <Line
            key={line.key}
            dataKey={line.key}
            name={line.name}
            yAxisId={line.axis}
            type="monotone"
            stroke={line.color}
            strokeWidth={line.width}
            strokeDasharray={line.extreme === undefined ? undefined : '3 3'}
            strokeOpacity={line.extreme ?? 1}
            dot={loneDot(loneReadings(rows, line.key), {
              className: 'device-chart-lone',
              r: 2.5,
              fill: line.color,
              fillOpacity: line.extreme ?? 1,
            })}
            connectNulls={false}
            isAnimationActive={false}
          />
        ))}
      </LineChart>
    </ResponsiveContainer>
  );
}
