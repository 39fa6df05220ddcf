// Indicators, strategy studies and articles of the economic tab.

export interface DataPoint {
  /** A point whose value is not a number counts as missing. */
  value?: unknown;
  period?: string;
  month?: string;
  year?: string | number;
}

export interface Indicator {
  name: string;
  title?: string;
  unit?: string;
  frequency?: string;
  source?: string;
  points?: DataPoint[];
}

export interface StrategyRow {
  year: string | number;
  debt?: unknown;
  gdp?: unknown;
  debtToGdp?: unknown;
  interestToGdp?: unknown;
}

export interface Strategy {
  name: string;
  description?: string;
  data?: { rows?: StrategyRow[]; source?: string };
}

export interface ArticleSummary {
  id: number | string;
  slug: string;
  title: string;
  date: string;
  excerpt: string;
}

export interface Article {
  title: string;
  date: string;
  /** HTML from the backend; sanitised before it is shown. */
  contentHtml: string;
}

export const INDICATORS_PATH = '/indicators';
export const STRATEGIES_PATH = '/strategies';
export const ARTICLES_PATH = '/articles';

export function articlePath(slug: string): string {
  return `/articles/${encodeURIComponent(slug)}`;
}

/** The period of a point: the first of `period`, `month`, `year` that is present and not empty. */
export function pointPeriod(point: DataPoint): string {
  for (const value of [point.period, point.month, point.year]) {
    if (value !== undefined && value !== null && String(value) !== '') return String(value);
  }
  return '';
}
