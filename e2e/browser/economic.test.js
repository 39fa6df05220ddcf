// The economic tab against the real backend: feed paging and its requests,
// the alert badge, detail paths, the sanitised article, the charts and the
// offline cache.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  launchBrowser,
  newPage,
  screenshot,
  signInWithDefaults,
  startBackend,
  waitFor,
  withPage as withBrowserPage,
} from './harness.js';

/** @type {Awaited<ReturnType<typeof startBackend>>} */
let backend;
/** @type {import('playwright-core').Browser} */
let browser;

before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await backend?.stop();
});

const withPage = (body) => withBrowserPage(browser, body);

/** Path and query of every API request whose path starts with `prefix`. */
function recordRequests(page, prefix) {
  const seen = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.pathname.startsWith(prefix)) seen.push(url.pathname + url.search);
  });
  return seen;
}

const activePane = (page) => page.locator('.swipe-tabs-pane.active');

/** Scrolls the active tab to its end until the feed says it is complete. */
async function scrollToEnd(page) {
  const end = activePane(page).locator('.feed-end');
  await waitFor(
    'the end of the feed',
    async () => {
      await activePane(page).evaluate((pane) => pane.scrollTo(0, pane.scrollHeight));
      return (await end.textContent()) === '— 已加载全部 —';
    },
    60_000,
    200,
  );
}

function alertsAnswer(items, extra = {}) {
  const alert = (id) => ({
    id,
    indicatorName: 'GDP 增速 (%)',
    period: '2025',
    sourceA: 'World Bank',
    valueA: 5,
    sourceB: 'Financial Data',
    valueB: 5.6,
    diffRatio: 0.12345,
    createdAt: '2026-03-01T03:00:00Z',
  });
  return JSON.stringify({
    items: Array.from({ length: items }, (_, i) => alert(i + 1)),
    nextCursor: null,
    ...extra,
  });
}

describe('feeds', () => {
  it('pages the news until the end with one request per cursor, while the alert badge fills in', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      const requests = recordRequests(page, '/api/news');
      const cursors = [];
      page.on('response', async (response) => {
        const url = new URL(response.url());
        if (url.pathname !== '/api/news') return;
        cursors.push((await response.json()).nextCursor);
      });
      await page.goto(`${backend.origin}/macro/`);
      await activePane(page).locator('.news-card').first().waitFor();
      assert.equal(await page.locator('.swipe-tabs-title.active').textContent(), '新闻');
      // The alerts tab is built too, so its badge appears on the news tab.
      await page.locator('.macro-alert-badge', { hasText: '37' }).waitFor();
      await screenshot(page, 'economic-news');

      await scrollToEnd(page);
      assert.equal(await activePane(page).locator('.news-card').count(), 320);
      await page.waitForTimeout(500);
      assert.equal(requests.length, 32);
      assert.equal(requests[0], '/api/news?limit=10');
      for (let i = 1; i < requests.length; i++) {
        assert.ok(/[+/]/.test(cursors[i - 1]), cursors[i - 1]);
        assert.equal(requests[i], `/api/news?limit=10&cursor=${encodeURIComponent(cursors[i - 1])}`);
      }
      assert.equal(cursors.at(-1), null);
    }));

  it('shows the alert cards and the badge from total, from the item count, or not at all', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      await page.goto(`${backend.origin}/macro/alerts`);
      const card = activePane(page).locator('.alert-card').first();
      await card.waitFor();
      assert.match(
        (await card.locator('.alert-card-values').textContent()) ?? '',
        /^World Bank = [\d.]+ {2}vs {2}Financial Data = [\d.]+ 差异 [\d.]+%$/,
      );
      assert.equal(await page.locator('.macro-alert-badge').textContent(), '37');
      await screenshot(page, 'economic-alerts');

      await page.route('**/api/alerts?**', (route) =>
        route.fulfill({ contentType: 'application/json', body: alertsAnswer(4) }),
      );
      await page.reload();
      await page.locator('.macro-alert-badge', { hasText: '4' }).waitFor();
      assert.equal(await activePane(page).locator('.alert-card-diff').first().textContent(), ' 差异 12.3%');
      assert.equal(await activePane(page).locator('.feed-end').textContent(), '— 已加载全部 —');

      await page.unroute('**/api/alerts?**');
      await page.route('**/api/alerts?**', (route) =>
        route.fulfill({ contentType: 'application/json', body: alertsAnswer(0, { total: 0 }) }),
      );
      await page.reload();
      await activePane(page).getByText('暂无报警').waitFor();
      assert.equal(await page.locator('.macro-alert-badge').count(), 0);
    }));
});

describe('detail paths', () => {
  it('shows a news detail alone and rebuilds the tabs from their first page on return', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      const requests = recordRequests(page, '/api/news');
      await page.goto(`${backend.origin}/macro/news`);
      const first = activePane(page).locator('.news-card').first();
      const title = await first.locator('.news-card-title').textContent();
      await first.click();
      await page.waitForURL(/\/macro\/news\/\d+$/);
      await page.locator('.news-detail-title', { hasText: title ?? '' }).waitFor();
      assert.equal(await page.locator('.adm-nav-bar-title').textContent(), '新闻详情');
      assert.equal(await page.locator('.swipe-tabs, .page-header').count(), 0);
      await screenshot(page, 'economic-news-detail');

      requests.length = 0;
      await page.locator('.adm-nav-bar-back').click();
      await page.waitForURL(/\/macro\/news$/);
      await activePane(page).locator('.news-card').first().waitFor();
      assert.equal(requests[0], '/api/news?limit=10');

      await page.goto(`${backend.origin}/macro/news/42/x`);
      await activePane(page).locator('.news-card').first().waitFor();
      assert.equal(await page.locator('.swipe-tabs-title.active').textContent(), '新闻');
      await page.goto(`${backend.origin}/macro/news/99999`);
      await page.locator('.macro-red-banner', { hasText: '新闻不存在' }).waitFor();
    }));

  it('shows the indicator, strategy and oil screens with their charts', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      await page.goto(`${backend.origin}/macro/data`);
      await activePane(page).getByText('CPI 同比').waitFor();
      await screenshot(page, 'economic-data');
      await activePane(page).getByText('CPI 同比').click();
      await page.waitForURL(/\/macro\/data\/cn_cpi_yoy$/);
      await page.locator('.recharts-line-curve').first().waitFor();
      const expand = page.getByText('展开全部（共 36 行）');
      assert.equal(await page.locator('.macro-table tbody tr').count(), 10);
      await screenshot(page, 'economic-data-detail');
      await expand.click();
      assert.equal(await page.locator('.macro-table tbody tr').count(), 36);
      await page.goto(`${backend.origin}/macro/data/no_such_indicator`);
      await page.getByText('经济数据').first().waitFor();

      await page.goto(`${backend.origin}/macro/strategy`);
      await activePane(page).getByText('美国政府债务可持续性').waitFor();
      await screenshot(page, 'economic-strategy');
      await activePane(page).getByText('美国政府债务可持续性').click();
      await page.waitForURL(/\/macro\/strategy\/us_debt$/);
      await waitFor(
        'four strategy charts',
        async () => (await page.locator('.recharts-line-curve').count()) === 4,
      );
      await screenshot(page, 'economic-strategy-detail');

      await page.goto(`${backend.origin}/macro/oil`);
      const pane = activePane(page);
      await pane.getByText('浙江省最近半年价格走势').waitFor();
      await waitFor(
        'three fuel lines',
        async () => (await pane.locator('.recharts-line-curve').count()) === 3,
      );
      assert.match(
        (await pane.locator('.oil-footnote').textContent()) ?? '',
        /^共 \d+ 个数据点 \(调价次日入库\)$/,
      );
      await pane.locator('.oil-month').first().waitFor();
      await screenshot(page, 'economic-oil');
      await pane.evaluate((element) => element.scrollTo(0, 760));
      await screenshot(page, 'economic-oil-calendar-now');
      await pane.locator('.oil-pill', { hasText: '2025' }).click();
      await pane.getByText('2025 年共').waitFor();
      assert.equal(await pane.locator('.oil-window:not(.past)').count(), 0);
      await pane.evaluate((element) => element.scrollTo(0, element.scrollHeight));
      await screenshot(page, 'economic-oil-calendar');
    }));

  it('renders the hostile article as text and images and runs none of its code', async () => {
    const { context, page, errors } = await newPage(browser);
    try {
      const dialogs = [];
      const consoleErrors = [];
      const foreign = [];
      page.on('dialog', (dialog) => {
        dialogs.push(dialog.message());
        void dialog.dismiss();
      });
      page.on('console', (message) => {
        if (message.type() === 'error') consoleErrors.push(message.text());
      });
      page.on('request', (request) => {
        const url = new URL(request.url());
        if (url.protocol.startsWith('http') && url.origin !== backend.origin) foreign.push(request.url());
      });
      await signInWithDefaults(page, backend.origin);
      await page.goto(`${backend.origin}/macro/articles`);
      await activePane(page).getByText('市场周记：外部来源转载').waitFor();
      await screenshot(page, 'economic-articles');
      await activePane(page).getByText('市场周记：外部来源转载').click();
      await page.waitForURL(/\/macro\/articles\/imported-market-notes$/);
      const body = page.locator('.article-body');
      await body.getByText('下周关注：央行公开市场操作与月度经济数据。').waitFor();
      await waitFor('the figure', () =>
        body
          .locator('img')
          .first()
          .evaluate((img) => {
            const image = /** @type {HTMLImageElement} */ (img);
            return image.complete && image.naturalWidth > 0;
          }),
      );
      await body.getByText('点击这里').click();
      await page.waitForTimeout(500);
      await screenshot(page, 'economic-article-hostile');

      assert.equal(await page.evaluate(() => Reflect.get(window, '__tesselInjected')), undefined);
      assert.equal(await body.locator('script, iframe, [onerror], [onload], [onclick]').count(), 0);
      assert.equal(await body.locator('a[href^="javascript" i]').count(), 0);
      assert.deepEqual(dialogs, []);
      assert.deepEqual(foreign, []);
      assert.deepEqual(consoleErrors, []);
      assert.deepEqual(errors, []);

      // A slug with a space and a slash travels percent-encoded.
      await page.goto(`${backend.origin}/macro/articles`);
      await activePane(page).getByText('如何读懂 PMI 数据').click();
      await page.waitForURL(/\/macro\/articles\/pmi%20reading%2Fguide$/);
      await page.locator('.article-detail-title', { hasText: '如何读懂 PMI 数据' }).waitFor();
      await screenshot(page, 'economic-article');
    } finally {
      await context.close();
    }
  });
});

it('shows the feeds and details seen before from the cache, with their age, while offline', () =>
  withPage(async (page) => {
    await signInWithDefaults(page, backend.origin);
    await page.goto(`${backend.origin}/macro/news`);
    const firstTitle = await activePane(page).locator('.news-card-title').first().textContent();
    await page.locator('.macro-alert-badge', { hasText: '37' }).waitFor();

    await page.route('**/api/**', (route) => route.abort('internetdisconnected'));
    await page.reload();
    await page.locator('.offline-badge').waitFor();
    await activePane(page)
      .locator('.news-card-title', { hasText: firstTitle ?? '' })
      .first()
      .waitFor();
    assert.equal(await page.locator('.macro-alert-badge').textContent(), '37');
    assert.match(
      (await page.locator('.offline-data-age').textContent()) ?? '',
      /^离线 · 数据更新于 (刚刚|\d+ 分钟前)$/,
    );
    await screenshot(page, 'economic-offline');

    // A detail seen before shows its age under its bar.
    await page.unroute('**/api/**');
    await page.goto(`${backend.origin}/macro/articles/debt-cycle-2025`);
    await page.locator('.article-detail-title').waitFor();
    await page.route('**/api/**', (route) => route.abort('internetdisconnected'));
    await page.reload();
    await page.locator('.macro-detail-bar .offline-data-age').waitFor();
    await page.locator('.article-detail-title', { hasText: '长期债务周期的三个阶段' }).waitFor();
  }));
