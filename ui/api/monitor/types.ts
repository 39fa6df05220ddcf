// Answers of the monitoring reads, with the members the screens use.

export interface ServerItem {
  uuid: string;
  name: string;
  status: string;
  recordedAt?: string;
  cpuUsage: number;
  ramUsed: number;
  memTotal: number;
  diskUsed: number;
  diskTotal: number;
  load1: number;
  load5: number;
  load15: number;
  cpuCores: number;
  process: number;
  connections: number;
  uptime: number;
}

/** One minute of a server's last 24 hours; members may be absent or odd. */
export interface ServerHistorySample {
  period: string;
  cpu?: unknown;
  ram?: unknown;
  load?: unknown;
  netIn?: unknown;
  netOut?: unknown;
}

export interface SensorLatest {
  temperature: number | null;
  humidity: number | null;
  temperatureMin?: number | null;
  temperatureMax?: number | null;
  humidityMin?: number | null;
  humidityMax?: number | null;
}

export interface SensorDevice {
  did: string;
  name: string;
  alias?: string;
  title?: string;
  battery: number | null;
  latest: SensorLatest | null;
  missingDays?: string[];
}

export interface SensorHome {
  homeId: string;
  name: string;
  devices: SensorDevice[];
}

export interface SensorStatus {
  auth: { status: string; lastError?: string };
  homes?: SensorHome[];
}

export type HistoryRange = 'today' | 'month' | 'year';

export interface SensorBucket {
  t: string;
  label?: string;
  temperatureAvg?: number | null;
  temperature?: number | null;
  humidityAvg?: number | null;
  humidity?: number | null;
  temperatureMin?: number | null;
  temperatureMax?: number | null;
  humidityMin?: number | null;
  humidityMax?: number | null;
  sampleCount?: number;
}

export interface ReauthProgress {
  state: string;
  running: boolean;
  done: boolean;
  qrImageUrl?: string;
  lastError?: string;
}
