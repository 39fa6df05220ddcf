import { describe, expect, it } from 'vitest';
import { activeMacroTab, macroDetail } from '../../pages/macro/macroPaths';
import { alertsPagePath, newsItemPath, newsPagePath } from './feeds';
import { articlePath } from './research';
import { oilPaths } from './oil';

describe('feed paths', () => {
  it('percent-encodes news cursors and sends alert cursors as received', () => {
    expect(newsPagePath(null)).toBe('/news?limit=10');
    expect(newsPagePath('AAAB+c/d==')).toBe('/news?limit=10&cursor=AAAB%2Bc%2Fd%3D%3D');
    expect(alertsPagePath(undefined)).toBe('/alerts?limit=10');
    expect(alertsPagePath('1772-3+/x')).toBe('/alerts?limit=10&cursor=1772-3+/x');
    expect(newsItemPath('a/b')).toBe('/news/a%2Fb');
  });

  it('encodes article slugs and oil queries', () => {
    expect(articlePath('pmi reading/guide')).toBe('/articles/pmi%20reading%2Fguide');
    expect(oilPaths.history()).toBe('/apizero/oil/history?days=180');
    expect(oilPaths.history(30, '92')).toBe('/apizero/oil/history?fuel=92&days=30');
    expect(oilPaths.price('内蒙古')).toBe('/apizero/oil/price?province=%E5%86%85%E8%92%99%E5%8F%A4');
  });
});

describe('economic tab paths', () => {
  it.each([
    ['/macro/', null, 'news'],
    ['/macro/news/42', { kind: 'news', param: '42' }, 'news'],
    ['/macro/news/42/x', null, 'news'],
    ['/macro/oil/x', null, 'oil'],
    ['/macro/alerts', null, 'alerts'],
    ['/macro/articles/pmi%20reading%2Fguide', { kind: 'articles', param: 'pmi reading/guide' }, 'articles'],
    ['/macro/data/cn_cpi', { kind: 'data', param: 'cn_cpi' }, 'data'],
    ['/macro/strategy/', null, 'strategy'],
    ['/macro/data/%E0%A4%A', { kind: 'data', param: '%E0%A4%A' }, 'data'],
  ])('%s', (path, detail, tab) => {
    expect(macroDetail(path)).toEqual(detail);
    expect(activeMacroTab(path)).toBe(tab);
  });
});
