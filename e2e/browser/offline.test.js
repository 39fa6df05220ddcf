// The offline badge and the GET cache with the network cut.
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';
import {
  devSettings,
  launchBrowser,
  newPage,
  screenshot,
  signInWithDefaults,
  startBackend,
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

it('shows the offline badge at once and a screen seen before with its cached data', async () => {
  const { context, page, errors } = await newPage(browser);
  try {
    await signInWithDefaults(page, backend.origin);
    await page.goto(`${backend.origin}/me`); // restore reads and caches /auth/me
    const email = page.locator('.me-email');
    assert.equal(await email.textContent(), devSettings().TESSEL_DEFAULT_EMAIL);
    const badge = page.locator('.offline-badge');
    assert.equal(await badge.count(), 0);

    await page.route('**/api/**', (route) => route.abort('internetdisconnected'));
    await page.reload();
    await badge.waitFor();
    assert.equal(await badge.textContent(), '离线');
    // Clicks pass through the badge, yet its tooltip shows while the pointer is over it.
    const box = await badge.boundingBox();
    assert.ok(box);
    const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    assert.equal(
      await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('.offline-badge'), centre),
      null,
    );
    const tooltip = page.getByRole('tooltip');
    assert.equal(await tooltip.isVisible(), false);
    await page.mouse.move(centre.x, centre.y);
    await tooltip.waitFor();
    assert.equal(await tooltip.textContent(), '当前离线：显示本地缓存数据');
    await screenshot(page, 'offline-badge-tooltip');
    await page.mouse.move(centre.x, centre.y + 200);
    await tooltip.waitFor({ state: 'hidden' });
    assert.equal(new URL(page.url()).pathname, '/me');
    assert.equal(await email.textContent(), devSettings().TESSEL_DEFAULT_EMAIL);
    await screenshot(page, 'frame-offline');

    // The platform's notices switch the badge without a screen change.
    await page.unroute('**/api/**');
    await context.setOffline(false);
    await context.setOffline(true);
    await badge.waitFor();
    await context.setOffline(false);
    // Chromium reports "online" again only where the machine has a default route.
    if (await page.evaluate(() => navigator.onLine)) await badge.waitFor({ state: 'detached' });
    assert.equal(new URL(page.url()).pathname, '/me');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

it('tells how old the cached check-in data is while offline', async () => {
  const { context, page, errors } = await newPage(browser);
  try {
    await signInWithDefaults(page, backend.origin);
    await page.locator('.habits-view .day-bar').waitFor();
    await page.reload(); // the restore caches /auth/me
    await page.locator('.habits-view .day-bar').waitFor();
    assert.equal(await page.locator('.offline-data-age').count(), 0);

    await page.route('**/api/**', (route) => route.abort('internetdisconnected'));
    await page.reload();
    const ages = page.locator('.offline-data-age');
    await ages.first().waitFor();
    // One line on each view of the tab: habits and checklists.
    assert.deepEqual(await ages.allTextContents(), ['离线 · 数据更新于 刚刚', '离线 · 数据更新于 刚刚']);
    await screenshot(page, 'checkin-offline-age');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
