import { describe, expect, it } from 'vitest';
import { loneReadings } from '../../components/charts/loneReadings';
import { deviceChartRows } from './environment/deviceChartRows';
import { niceMax, serverChartRows } from './servers/serverChartRows';

const minute = (n: number) => new Date(Date.UTC(2026, 2, 5, 0, n)).toISOString();

describe('serverChartRows', () => {
  it('converts units and draws odd values at 0', () => {
    const [row] = serverChartRows([
      { period: minute(0), cpu: 12.5, ram: 2 * 1024 ** 3, load: 'high', netIn: 2048, netOut: undefined },
    ]);
    expect(row).toMatchObject({ cpu: 12.5, memory: 2, load: 0, received: 2, sent: 0 });
  });

  it('fills a silence with empty rows so the lines break and the time axis keeps its width', () => {
    const samples = [0, 1, 2, 3, 64, 65].map((n) => ({ period: minute(n), cpu: 1 }));
    const rows = serverChartRows(samples);
    // 60 missing minutes between minute 3 and minute 64.
    expect(rows).toHaveLength(6 + 60);
    expect(rows.slice(4, 64).every((row) => row.cpu === null)).toBe(true);
    expect(rows[4].time).toBe(new Date(minute(4)).toTimeString().slice(0, 5));
    // Jitter of a few seconds is not a silence.
    const jittery = serverChartRows(
      [0, 61, 119, 182].map((s) => ({ period: new Date(Date.UTC(2026, 2, 5, 0, 0, s)).toISOString() })),
    );
    expect(jittery).toHaveLength(4);
  });

  it('caps the filler at a day of minutes but always breaks the line', () => {
    const rows = serverChartRows([
      { period: minute(0) },
      { period: minute(1) },
      { period: minute(2) },
      { period: new Date(Date.UTC(2026, 2, 9)).toISOString() },
    ]);
    expect(rows.length).toBeLessThanOrEqual(1440);
    expect(rows.filter((row) => row.cpu === null).length).toBeGreaterThan(0);
    expect(serverChartRows([{ period: minute(0) }, { period: 'not a time' }])).toHaveLength(2);
  });

  it.each<[Array<number | null>, number]>([
    [[0.4, 3.4, null], 3.5],
    [[0, null], 1],
    [[87], 90],
    [[1024], 1500],
  ])('an axis for %j reaches %s', (values, top) => {
    expect(niceMax(values)).toBe(top);
  });
});

describe('deviceChartRows', () => {
  const local = (month: number, day: number, hour = 0) => new Date(2026, month - 1, day, hour).toISOString();

  it.each<['today' | 'month' | 'year', string, string | undefined, string]>([
    ['today', local(3, 5, 7), undefined, '07:00'],
    ['month', local(3, 5), '3/5', '3/5'],
    ['month', local(11, 30), undefined, '11/30'],
    ['year', local(3, 1), '3月', '3月'],
    ['year', local(3, 1), undefined, ''],
  ])('labels a %s bucket at %s', (range, t, label, text) => {
    expect(deviceChartRows([{ t, label }], range)[0].label).toBe(text);
  });

  it('prefers the average, rounds halves up and keeps gaps', () => {
    const [row] = deviceChartRows(
      [
        {
          t: local(3, 5),
          temperatureAvg: null,
          temperature: 21.25,
          humidityAvg: 40.04,
          humidity: 99,
          temperatureMin: -2.25,
          humidityMax: null,
        },
      ],
      'month',
    );
    expect(row).toMatchObject({
      temperature: 21.3,
      humidity: 40,
      temperatureMin: -2.2,
      temperatureMax: null,
      humidityMax: null,
    });
  });

  it('marks a reading with no neighbour in its series, which a line cannot draw', () => {
    const rows = deviceChartRows(
      [21, null, 22, 23, null, 24].map((temperature, hour) => ({
        t: local(3, 5, hour),
        temperature,
        humidity: 40,
      })),
      'today',
    );
    expect([...loneReadings(rows, 'temperature')]).toEqual([0, 5]);
    expect(loneReadings(rows, 'humidity').size).toBe(0);
    const only = deviceChartRows([{ t: local(3, 5), temperature: 20 }], 'today');
    expect([...loneReadings(only, 'temperature')]).toEqual([0]);
  });
});
