// The monitoring tab against the real backend: the live server list on its
// 30-second timer (a controlled clock), a server's charts breaking at an
// outage, and the home sensors' QR re-authorisation.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  launchBrowser,
  screenshot,
  signInWithDefaults,
  startBackend,
  storageOf,
  waitFor,
  withPage as withBrowserPage,
} from './harness.js';

/** @type {Awaited<ReturnType<typeof startBackend>>} */
let backend;
/** @type {import('playwright-core').Browser} */
let browser;

before(async () => {
  backend = await startBackend({ args: ['--test-controls'] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await backend?.stop();
});

const withPage = (body) => withBrowserPage(browser, body);

/** Counts the page's requests whose path matches. */
/** Counts requests to paths matching `pattern` as sent (`n`) and as answered or failed (`done`). */
function countRequests(page, pattern) {
  const counter = { n: 0, done: 0 };
  const matches = (request) => pattern.test(new URL(request.url()).pathname);
  page.on('request', (request) => {
    if (matches(request)) counter.n += 1;
  });
  for (const event of ['requestfinished', 'requestfailed'])
    page.on(event, (request) => {
      if (matches(request)) counter.done += 1;
    });
  return counter;
}

/** Signs in with the clock under the test's control and opens the tab. */
async function openMonitor(page) {
  await page.clock.install();
  await signInWithDefaults(page, backend.origin);
  await page.goto(`${backend.origin}/monitor`);
}

/** Plays the stand-in's test controls as the signed-in user. */
async function control(page, path, body) {
  const { tessel_token: token } = await storageOf(page);
  const response = await fetch(`${backend.origin}/api/mihome/test/${path}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, await response.text());
}

const popup = (page) => page.locator('.qr-popup');

describe('servers', () => {
  it('refreshes the list every 30 s and keeps it when a silent refresh fails', () =>
    withPage(async (page) => {
      const reads = countRequests(page, /^\/api\/servers$/);
      await openMonitor(page);
      const cards = page.locator('.server-card');
      await cards.first().waitFor();
      assert.equal(await cards.count(), 2);
      await page.getByText('实时数据 · 每 30 秒自动刷新').waitFor();
      const simulated = cards.filter({ hasText: '备用节点（模拟）' });
      assert.equal(await simulated.locator('.server-dot-offline').count(), 1);
      assert.equal(await cards.locator('.server-dot-online').count(), 1);
      await screenshot(page, 'monitor-servers');

      // Stop the clock, then every 30 s of it brings exactly one read. Each
      // is let finish before the clock jumps on: a refresh asked while an
      // identical read is still on its way shares that read.
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 5_000);
      const before = reads.n;
      await page.clock.runFor(30_000);
      await waitFor('the first timed refresh', () => reads.n === before + 1 && reads.done === reads.n);
      await page.waitForTimeout(100);
      await page.clock.runFor(30_000);
      await waitFor('the second timed refresh', () => reads.n === before + 2 && reads.done === reads.n);
      await page.waitForTimeout(300);
      assert.equal(reads.n, before + 2);

      await page.route('**/api/servers', (route) =>
        route.fulfill({ status: 503, contentType: 'application/json', body: '{"error":"暂时不可用"}' }),
      );
      await page.clock.runFor(30_000);
      await waitFor('the failing refresh', () => reads.n === before + 3);
      await page.waitForTimeout(200);
      assert.equal(await cards.count(), 2, 'the list stays');
      assert.equal(await page.getByText('暂时不可用').count(), 0, 'a silent failure shows no banner');
    }));

  it('draws the simulated server’s outage as a break in every line', () =>
    withPage(async (page) => {
      await openMonitor(page);
      await page.locator('.server-card', { hasText: '备用节点（模拟）' }).click();
      await page.waitForURL(/\/monitor\/server\/[^/]+$/);
      const charts = page.locator('.server-chart-card');
      await page.getByText('近 24 小时 · 1 分钟粒度 · 数据实时来自 komari').waitFor();
      assert.deepEqual(await charts.locator('.server-chart-title').allTextContents(), [
        'CPU 使用率 (%)',
        '内存使用 (GB)',
        '系统负载 (1分钟)',
        '网络吞吐 (KB/s)',
      ]);
      const curves = charts.locator('path.recharts-line-curve');
      await waitFor('the drawn lines', async () => (await curves.count()) === 5);
      for (const d of await curves.evaluateAll((paths) => paths.map((p) => p.getAttribute('d') ?? ''))) {
        assert.equal(d.match(/M/g)?.length, 2, 'one break for the hour of silence');
      }
      assert.equal(await page.locator('.recharts-line-dots').count(), 0);
      await screenshot(page, 'monitor-server-detail');

      await page.locator('.server-detail-bar .adm-nav-bar-back').click();
      await page.waitForURL(`${backend.origin}/monitor`);
    }));
});

describe('environment', () => {
  it('does not prompt for a network failure, prompts once for a lapsed sign-in and fetches each QR code once', () =>
    withPage(async (page) => {
      const statusReads = countRequests(page, /^\/api\/mihome\/status$/);
      const images = countRequests(page, /^\/api\/mihome\/reauthorize\/qr-image$/);
      await page.clock.install();
      await signInWithDefaults(page, backend.origin);
      await control(page, 'auth', { status: 'expired', lastError: 'connect ETIMEDOUT 10.0.0.1:443' });
      await page.goto(`${backend.origin}/monitor`);
      await page.getByRole('tab', { name: '环境监控' }).click();
      await page.getByText('米家授权已过期，部分历史待补齐').waitFor();
      await page.locator('.device-card').first().waitFor();
      assert.equal(await popup(page).count(), 0, 'no prompt for a network failure');

      // A new code address on the third poll: the stand-in's code changes
      // only every two minutes, so the test renames it on the way.
      let polls = 0;
      await page.route('**/api/mihome/reauthorize/status', async (route) => {
        const response = await route.fetch();
        const progress = await response.json();
        polls += 1;
        if (polls >= 3 && progress.qrImageUrl) progress.qrImageUrl += '&renamed=1';
        await route.fulfill({ response, json: progress });
      });
      await control(page, 'auth', { status: 'expired', lastError: '登录凭据已失效' });
      await page.reload();
      await popup(page).locator('img[alt="扫码授权"]').waitFor();
      assert.equal(images.n, 1);
      await screenshot(page, 'monitor-qr-popup');
      await page.clock.runFor(3_000);
      await waitFor('the second poll', () => polls === 2);
      await page.waitForTimeout(200);
      assert.equal(images.n, 1, 'the same code is not fetched again');
      await page.clock.runFor(3_000);
      await waitFor('the renamed code', () => images.n === 2);

      await popup(page).getByRole('button', { name: '取消' }).click();
      await popup(page).waitFor({ state: 'hidden' });
      const before = statusReads.n;
      await page.clock.runFor(60_000);
      await waitFor('the minute’s silent status read', () => statusReads.n > before);
      await page.waitForTimeout(300);
      assert.equal(await popup(page).isVisible(), false, 'cancelled: no second prompt while shown');
    }));

  it('completes only when the flow has finished, then reloads every device card', () =>
    withPage(async (page) => {
      const histories = countRequests(page, /^\/api\/mihome\/device\/[^/]+\/history$/);
      await page.clock.install();
      await signInWithDefaults(page, backend.origin);
      await control(page, 'auth', { status: 'expired', lastError: '登录凭据已失效' });
      await page.goto(`${backend.origin}/monitor`);
      await popup(page).locator('img[alt="扫码授权"]').waitFor();
      // The prompt opened over the first top tab; the cards behind it loaded.
      await waitFor('the first charts', () => histories.n === 3);

      await control(page, 'scan', {});
      let answer = page.waitForResponse('**/api/mihome/reauthorize/status');
      await page.clock.runFor(3_000);
      const confirming = await (await answer).json();
      assert.deepEqual([confirming.running, confirming.done], [true, true]);
      await page.waitForTimeout(200);
      assert.equal(await popup(page).isVisible(), true, 'running and done is not success yet');

      answer = page.waitForResponse('**/api/mihome/reauthorize/status');
      await page.clock.runFor(3_000);
      await answer;
      await popup(page).waitFor({ state: 'hidden' });
      await waitFor('every device card reloading', () => histories.n === 6);
      await page.getByRole('tab', { name: '环境监控' }).click();
      await page.getByText('米家授权已过期，部分历史待补齐').waitFor({ state: 'hidden' });
      // Drawn once the chart has one line per series. A line can have no
      // extent: in the day's first hour "today" holds a single reading.
      await page.locator('.device-card .device-chart .recharts-surface').first().waitFor();
      await waitFor(
        'the first card’s temperature and humidity lines',
        async () => (await page.locator('.device-card').first().locator('.recharts-line').count()) === 2,
      );
      await screenshot(page, 'monitor-environment');
    }));
});
