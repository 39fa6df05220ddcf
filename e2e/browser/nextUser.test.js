// Two users of one browser profile. The first one's session ends without a
// sign-out (the stored token is rejected at restore, which forgets who was
// signed in); the second one then signs in while the network fails. The
// second user must never read the first one's cached screens, nor receive the
// first one's data through their still valid cached sync credentials.
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';
import { VIEWPORT, devSettings, signInAs, signInWithDefaults, launchBrowser, storageOf } from './harness.js';
import { apiCall, apiSignIn, sleep, startSyncBackend, waitFor } from './syncSupport.js';

const SYNC_WAIT_MS = 30_000; // the sync client retries every ~5 s
const SECOND_EMAIL = 'second@tessel.test';
const FIRST_USERS_HABIT = '第一位用户的习惯';
/** Every API call but the sign-in fails as if the network were down; the sync service stays reachable. */
const API_BUT_SIGN_IN = /\/api\/(?!auth\/login)/;

/** @type {Awaited<ReturnType<typeof startSyncBackend>>} */
let backend;
/** @type {import('playwright-core').Browser} */
let browser;

before(async () => {
  backend = await startSyncBackend({ ui: true });
  backend.addAccount('第二位', SECOND_EMAIL);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await backend?.stop();
});

/** @returns {Promise<string[]>} */
async function localProjectIds(page) {
  const rows = await page.evaluate(async () =>
    (await /** @type {any} */ (window).__tesselTestDb()).getAll('SELECT id FROM Project'),
  );
  return rows.map((row) => row.id);
}

it("the next user never sees the last user's cache or sync data after a rejected token", async () => {
  const first = await apiSignIn(backend.origin);
  await apiCall(backend.origin, first.token, '/checkin/habits', {
    name: FIRST_USERS_HABIT,
    period: 'day',
    target: 1,
    color: '#1677ff',
    note: '',
  });
  const firstProject = (await apiCall(backend.origin, first.token, '/projects')).items[0].id;
  const second = await apiSignIn(backend.origin, SECOND_EMAIL);
  const secondProject = (await apiCall(backend.origin, second.token, '/projects')).items[0].id;

  const context = await browser.newContext({ viewport: VIEWPORT, locale: 'zh-CN' });
  await context.addInitScript(() => {
    /** @type {any} */ (window).__tesselTestHooks = true;
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  try {
    // The first user: the habit screen and the sync credentials are cached.
    await signInWithDefaults(page, backend.origin);
    await page.locator('.habit-card', { hasText: FIRST_USERS_HABIT }).waitFor();
    await waitFor(
      "the first user's project",
      async () => (await localProjectIds(page)).includes(firstProject),
      SYNC_WAIT_MS,
    );
    assert.ok((await storageOf(page)).tessel_ps_cred, 'sync credentials are cached');

    // The session ends by a rejected token at restore, not by a sign-out.
    await page.evaluate(() => localStorage.setItem('tessel_token', 'rejected-token'));
    await page.reload();
    await page.waitForURL(`${backend.origin}/login`);
    await page.getByRole('button', { name: '登录' }).waitFor();
    const left = await storageOf(page);
    assert.equal(left.tessel_uid, undefined);
    assert.ok(left.tessel_ps_cred, "the first user's still valid credentials are left behind");
    assert.ok(Object.keys(left).some((key) => key.startsWith('tessel_cache:/checkin/habits')));

    // The second user signs in; every other API call, the token request included, fails.
    await context.route(API_BUT_SIGN_IN, (route) => route.abort('internetdisconnected'));
    await signInAs(page, backend.origin, SECOND_EMAIL, devSettings().TESSEL_DEFAULT_PASSWORD);
    await waitFor(
      "the wipe of the last user's rows",
      async () => !(await localProjectIds(page)).includes(firstProject),
      SYNC_WAIT_MS,
    );
    // Past a retry of the sync client, nothing streams in.
    for (const until = Date.now() + 8000; Date.now() < until; await sleep(250)) {
      assert.deepEqual(await localProjectIds(page), []);
    }
    await page.locator('.offline-badge').waitFor();
    await page.getByText('当前离线，且该界面尚无本地缓存').first().waitFor();
    assert.equal(await page.getByText(FIRST_USERS_HABIT).count(), 0);

    // Once the network is back the second user's own data arrives, and only that.
    await context.unroute(API_BUT_SIGN_IN);
    await waitFor(
      "the second user's project",
      async () => (await localProjectIds(page)).includes(secondProject),
      SYNC_WAIT_MS,
    );
    assert.deepEqual(await localProjectIds(page), [secondProject]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
