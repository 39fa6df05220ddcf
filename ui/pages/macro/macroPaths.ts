import { alertsPagePath, newsPagePath } from '../../api/macro/feeds';
import { oilPaths, OIL_HISTORY_DAYS } from '../../api/macro/oil';
import { ARTICLES_PATH, INDICATORS_PATH, STRATEGIES_PATH } from '../../api/macro/research';

export type MacroTabKey = 'alerts' | 'news' | 'oil' | 'data' | 'strategy' | 'articles';
export type MacroDetailKind = 'articles' | 'data' | 'strategy' | 'news';

export const MACRO_TABS: ReadonlyArray<{ key: MacroTabKey; label: string; path: string }> = [
  { key: 'alerts', label: '报警', path: '/macro/alerts' },
  { key: 'news', label: '新闻', path: '/macro/news' },
  { key: 'oil', label: '油价', path: '/macro/oil' },
  { key: 'data', label: '经济数据', path: '/macro/data' },
  { key: 'strategy', label: '策略研究', path: '/macro/strategy' },
  { key: 'articles', label: '经济文章', path: '/macro/articles' },
];

const DETAIL_PATH = /^\/macro\/(articles|data|strategy|news)\/([^/]+)$/;

function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** The detail screen a path names: exactly one non-empty segment after a tab that has details. */
export function macroDetail(pathname: string): { kind: MacroDetailKind; param: string } | null {
  const match = DETAIL_PATH.exec(pathname);
  return match ? { kind: match[1] as MacroDetailKind, param: decodeSegment(match[2]) } : null;
}

/** The tab a path selects, by prefix; the news tab when none matches. */
export function activeMacroTab(pathname: string): MacroTabKey {
  return MACRO_TABS.find((tab) => pathname.startsWith(tab.path))?.key ?? 'news';
}

/** The reads whose cached answers a tab shows offline (the oil calendar: this year's). */
export function macroTabReads(tab: MacroTabKey, year = new Date().getFullYear()): string[] {
  switch (tab) {
    case 'alerts':
      return [alertsPagePath(null)];
    case 'news':
      return [newsPagePath(null)];
    case 'oil':
      return [oilPaths.forecast, oilPaths.history(OIL_HISTORY_DAYS), oilPaths.schedule(year)];
    case 'data':
      return [INDICATORS_PATH];
    case 'strategy':
      return [STRATEGIES_PATH];
    case 'articles':
      return [ARTICLES_PATH];
  }
}
