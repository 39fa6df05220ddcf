// Retail fuel prices: forecast, Zhejiang history and adjustment calendars.
// The provider is called by the backend only; its key never reaches the UI.

export interface OilPrediction {
  direction?: string;
  direction_emoji?: string;
  confidence?: string;
  estimated_change_per_ton?: number | null;
  estimated_change_per_liter?: number | null;
  analysis?: string;
}

export interface OilForecast {
  next_adjust_date?: string;
  days_remaining?: number;
  prediction?: OilPrediction;
}

export type FuelKey = '0' | '92' | '95';

export interface OilHistoryRow {
  date: string;
  fuel: FuelKey | string;
  price: number;
}

export interface OilScheduleWindow {
  date: string;
  status: string;
}

export interface OilSchedule {
  year: number;
  total_adjustments: number;
  next_adjust_date?: string;
  days_remaining?: number;
  schedule?: OilScheduleWindow[];
  _cached?: boolean;
}

export const OIL_YEARS = [2025, 2026] as const;
export const OIL_HISTORY_DAYS = 180;

export const FUELS: ReadonlyArray<{ key: FuelKey; label: string; color: string }> = [
  { key: '0', label: '0# 柴油', color: '#888888' },
  { key: '92', label: '92# 汽油', color: '#1677ff' },
  { key: '95', label: '95# 汽油', color: '#52c41a' },
];

export const oilPaths = {
  forecast: '/apizero/oil/forecast',
  history(days = OIL_HISTORY_DAYS, fuel?: FuelKey): string {
    const query = new URLSearchParams();
    if (fuel) query.set('fuel', fuel);
    query.set('days', String(days));
    return `/apizero/oil/history?${query.toString()}`;
  },
  schedule: (year: number) => `/apizero/oil/schedule?year=${year}`,
  priceAll: '/apizero/oil/price-all',
  price: (province: string) => `/apizero/oil/price?province=${encodeURIComponent(province)}`,
};
