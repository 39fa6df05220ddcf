// The news and alert feeds of the economic tab (GET through `api`).

export interface NewsItem {
  id: number | string;
  title: string;
  summary?: string;
  source?: string;
  publishedAt: string;
  impactRank: number;
  /** Paragraphs may be separated by runs of ideographic spaces instead of line breaks. */
  content?: string;
  url?: string;
}

export interface Alert {
  id: number | string;
  indicatorName: string;
  period: string;
  sourceA: string;
  valueA: number;
  sourceB: string;
  valueB: number;
  /** 0.123 means 12.3%. */
  diffRatio: number;
  createdAt: string;
}

export interface FeedPage<T> {
  items?: T[];
  /** Absent, null or empty: no further page. */
  nextCursor?: string | null;
  /** Alerts only: how many alerts exist in all. */
  total?: number;
}

export const FEED_PAGE_SIZE = 10;

/** News cursors may hold "+" and "/", so they travel percent-encoded. */
export function newsPagePath(cursor?: string | null): string {
  const first = `/news?limit=${FEED_PAGE_SIZE}`;
  return cursor ? `${first}&cursor=${encodeURIComponent(cursor)}` : first;
}

/** Alert cursors are sent exactly as the backend gave them. */
export function alertsPagePath(cursor?: string | null): string {
  const first = `/alerts?limit=${FEED_PAGE_SIZE}`;
  return cursor ? `${first}&cursor=${cursor}` : first;
}

export function newsItemPath(id: string | number): string {
  return `/news/${encodeURIComponent(String(id))}`;
}
