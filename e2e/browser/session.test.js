// Sign-in, routing and sign-out against the real backend.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  devSettings,
  launchBrowser,
  screenshot,
  signInWithDefaults,
  startBackend,
  storageOf,
  withPage as withBrowserPage,
} from './harness.js';
import { apiCall, apiSignIn } from './syncSupport.js';

const settings = devSettings();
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

/** Runs a test body in a fresh context, failing on page errors. */
const withPage = (body) => withBrowserPage(browser, body);

describe('sign-in screen', () => {
  it('signs in with the pre-filled default account', () =>
    withPage(async (page) => {
      await page.goto(`${backend.origin}/`);
      await page.waitForURL(`${backend.origin}/login`);
      assert.equal(await page.getByPlaceholder('请输入邮箱').inputValue(), settings.TESSEL_DEFAULT_EMAIL);
      assert.equal(await page.getByPlaceholder('请输入密码').inputValue(), settings.TESSEL_DEFAULT_PASSWORD);
      assert.ok(await page.getByText(`默认账号: ${settings.TESSEL_DEFAULT_EMAIL}`).isVisible());
      await screenshot(page, 'sign-in');

      await page.getByRole('button', { name: '登录' }).click();
      await page.getByText('登录成功').waitFor();
      await page.waitForURL(`${backend.origin}/checkin`);
      await page.getByRole('heading', { name: '打卡' }).waitFor();

      const stored = await storageOf(page);
      assert.ok(stored.tessel_token, 'a token is stored');
      assert.equal(stored.tessel_remember, '1');
      assert.match(stored.tessel_uid ?? '', /.+/);
      await page.waitForTimeout(400); // entrance animation and toast settle
      await screenshot(page, 'frame-checkin');
    }));

  it('shows the backend message for a wrong password and stores nothing', () =>
    withPage(async (page) => {
      await page.goto(`${backend.origin}/login`);
      await page.getByPlaceholder('请输入密码').fill('wrong-password');
      await page.getByRole('button', { name: '登录' }).click();
      const alert = page.getByRole('alert');
      await alert.waitFor();
      assert.equal(await alert.textContent(), '邮箱或密码错误');
      assert.equal(new URL(page.url()).pathname, '/login');
      assert.deepEqual(await storageOf(page), {});
      await page.mouse.move(0, 0);
      await page.waitForTimeout(400); // the button's enabled-again transition
      await screenshot(page, 'sign-in-error');
    }));
});

describe('routes', () => {
  it('sends unknown paths and "/" to /checkin, and /login away while signed in', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      for (const path of ['/foo', '/', '/login']) {
        await page.goto(`${backend.origin}${path}`);
        await page.waitForURL(`${backend.origin}/checkin`);
      }
      await page.goto(`${backend.origin}/macro`);
      await page.waitForURL(`${backend.origin}/macro/news`);
    }));

  it('moves between tabs, highlights the active one and keeps the host-less top spacer at 0', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      await page.locator('.adm-tab-bar-item', { hasText: '任务' }).click();
      await page.waitForURL(`${backend.origin}/task`);
      // The frame follows the new URL once the task tab's code has loaded.
      const active = page.locator('.adm-tab-bar-item-active');
      await active.filter({ hasText: '任务' }).waitFor();
      assert.equal(await active.textContent(), '任务');
      assert.equal(await active.evaluate((el) => getComputedStyle(el).color), 'rgb(22, 119, 255)');
      const spacer = await page
        .locator('.safe-top-spacer')
        .evaluate((el) => el.getBoundingClientRect().height);
      assert.equal(spacer, 0);
      await page.goBack();
      await page.waitForURL(`${backend.origin}/checkin`);
    }));
});

describe('session end', () => {
  it('signs out from the Me page and leaves no trace of the user', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      await page.reload(); // the restore caches /auth/me
      await page.getByRole('heading', { name: '打卡' }).waitFor();
      await page.evaluate(() => {
        localStorage.setItem('tessel_ps_cred', '{"token":"x"}');
        localStorage.setItem('tessel_task_prefs', '{}');
      });
      const before = await storageOf(page);
      assert.ok(Object.keys(before).some((key) => key.startsWith('tessel_cache:')));

      await page.locator('.adm-tab-bar-item', { hasText: '我' }).click();
      page.once('dialog', (dialog) => {
        assert.equal(dialog.message(), '确定退出登录?');
        void dialog.accept();
      });
      await page.getByText('退出登录', { exact: true }).click();
      await page.waitForURL(`${backend.origin}/login`);
      await page.getByText('已退出').waitFor();

      // What stays describes the device, not the user; this session never
      // opened the local database, so not even where its file would live.
      assert.deepEqual(await storageOf(page), { tessel_task_prefs: '{}' });
      // The backend ended the session too.
      const me = await fetch(`${backend.origin}/api/auth/me`, {
        headers: { Authorization: `Bearer ${before.tessel_token}` },
      });
      assert.equal(me.status, 401);
    }));

  it('ends signed out, without a reload loop, when the stored token is rejected', () =>
    withPage(async (page) => {
      await page.goto(`${backend.origin}/login`);
      await page.evaluate(() => {
        localStorage.setItem('tessel_token', 'not-a-real-token');
        localStorage.setItem('tessel_uid', '1');
      });
      let loads = 0;
      page.on('load', () => (loads += 1));
      await page.goto(`${backend.origin}/checkin`);
      await page.waitForURL(`${backend.origin}/login`);
      await page.getByRole('button', { name: '登录' }).waitFor();
      await page.waitForTimeout(1500);
      assert.equal(loads, 1);
      assert.deepEqual(await storageOf(page), {});
    }));
});

describe('start of a user known on this device', () => {
  const HABIT = '启动时的习惯';

  /** Signs in and starts once more, so that this device knows the user ("/auth/me" cached). */
  async function knownUser(page) {
    await signInWithDefaults(page, backend.origin);
    await page.reload();
    await page.locator('.habit-card', { hasText: HABIT }).waitFor();
    return storageOf(page);
  }

  before(async () => {
    const { token } = await apiSignIn(backend.origin);
    await apiCall(backend.origin, token, '/checkin/habits', { name: HABIT, period: 'day', target: 1 });
  });

  it("asks for each of the landing screen's reads once", () =>
    withPage(async (page) => {
      await knownUser(page);
      const asked = [];
      page.on('request', (request) => {
        const url = new URL(request.url());
        if (url.pathname.startsWith('/api/')) asked.push(url.pathname + url.search);
      });
      await page.goto(`${backend.origin}/checkin`);
      await page.locator('.habit-card', { hasText: HABIT }).waitFor();
      await page.waitForTimeout(500); // a late second read would show by now
      const twice = asked.filter((path, i) => asked.indexOf(path) !== i);
      assert.deepEqual(twice, [], `asked: ${asked.join(', ')}`);
      assert.ok(asked.some((path) => path.startsWith('/api/checkin/habits?date=')));
    }));

  it("lands on the sign-in screen, once, when the stored session has ended, showing none of the user's habits", () =>
    withPage(async (page) => {
      const stored = await knownUser(page);
      // The backend ends the session behind the device's back.
      const ended = await fetch(`${backend.origin}/api/auth/logout`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${stored.tessel_token}`, 'Content-Type': 'application/json' },
        body: '{}',
      });
      assert.equal(ended.status, 200);
      await page.addInitScript(() => {
        new MutationObserver(() => {
          // On the live screen, or on the landing's copy painted before the interface runs.
          if (document.querySelector('#root .habit-card, #landing-snapshot:not([hidden]) .habit-card'))
            localStorage.setItem('habit-card-shown', '1');
          // Attributes too: the copy is shown by one, not by being added.
        }).observe(document, { childList: true, subtree: true, attributes: true });
      });
      let loads = 0;
      page.on('load', () => (loads += 1));
      await page.goto(`${backend.origin}/checkin`);
      await page.waitForURL(`${backend.origin}/login`);
      await page.getByRole('button', { name: '登录' }).waitFor();
      await page.waitForTimeout(1000); // a held-back reload would come by now
      assert.equal(loads, 1);
      const left = await storageOf(page);
      assert.equal(left['habit-card-shown'], undefined);
      assert.equal(left.tessel_token, undefined);
      assert.equal(left.tessel_uid, undefined);
    }));
});
