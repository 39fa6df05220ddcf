// The Me page inside the real host under Xvfb, with the stand-in backend as
// the update server, driven through the page itself: a published bundle is
// found by "检查更新", "立即升级" shows its progress and reloads into it,
// "回滚" returns to the built-in bundle; a bundle applied but never run is
// gone after a restart and the page's update log says why; the development
// switch changes what counts as new.
//
// Like updater.test.mjs: the host's update endpoint and API base are
// http://127.0.0.1:3001, so the backend runs there (the suite skips when the
// port is taken), with the signing key the host was built against.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import {
  chmodSync,
  copyFileSync,
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { Desktop, hostBin, repoRoot, waitFor } from './lib/desktop.mjs';
import { buildPageDriver, launchDrivenHost as launchHost, portAnswers } from './lib/drivenHost.mjs';
import { startSyncBackend } from '../browser/syncSupport.js';

const run = promisify(execFile);
const BACKEND_PORT = 3001;
const HOST_VERSION = '0.2.1';
const BUNDLE_VERSION = '0.2.2';
const MARKER = `tessel-me-e2e-${process.pid}`;
const backendBin = process.env.TESSEL_BACKEND_BIN ?? join(repoRoot, 'build/backend/tessel-backend');
const builtUi = join(repoRoot, 'ui/dist');
const signingKeys = join(process.env.TESSEL_DATA_DIR ?? join(repoRoot, '.data/backend'), 'ota');
const shots = join(repoRoot, 'e2e/artifacts/desktop');

const skip = (await portAnswers(BACKEND_PORT))
  ? `port ${BACKEND_PORT} is in use: the host's update endpoint is there, stop whatever runs on it`
  : !existsSync(hostBin)
    ? `no host binary at ${hostBin}: build the target tessel`
    : !existsSync(backendBin)
      ? `no backend binary at ${backendBin}: build the target tessel-backend`
      : !existsSync(join(builtUi, 'index.html'))
        ? `${builtUi} is missing: run npm run build`
        : !existsSync(join(signingKeys, 'signing.key'))
          ? `no signing key in ${signingKeys}: scripts/build.sh makes it and builds the host with its public half`
          : false;

let desktop;
let backend;
let work;
let dataDir;
let driverLibrary;

/** Publishes a copy of the built UI as `version`; its page carries MARKER and reports `version`. */
async function publishBundle(version) {
  const bundle = join(work, `bundle-${version}`);
  rmSync(bundle, { recursive: true, force: true });
  cpSync(builtUi, bundle, { recursive: true });
  const index = join(bundle, 'index.html');
  const page = readFileSync(index, 'utf8');
  writeFileSync(index, page.replace('</head>', `<meta name="tessel-marker" content="${MARKER}" />\n</head>`));
  const { stdout } = await run(backendBin, [
    'publish',
    '--data',
    dataDir,
    '--dir',
    bundle,
    '--version',
    version,
    '--min-binary',
    HOST_VERSION,
    '--notes',
    `我的页升级测试 ${version}`,
  ]);
  return JSON.parse(stdout);
}

before(async () => {
  if (skip) return;
  work = mkdtempSync(join(tmpdir(), 'tessel-me-desktop-'));
  dataDir = join(work, 'backend');
  mkdirSync(join(dataDir, 'ota'), { recursive: true });
  for (const name of ['signing.key', 'signing.pub'])
    copyFileSync(join(signingKeys, name), join(dataDir, 'ota', name));
  chmodSync(join(dataDir, 'ota', 'signing.key'), 0o600);
  mkdirSync(shots, { recursive: true });
  driverLibrary = await buildPageDriver(work);
  backend = await startSyncBackend({ port: BACKEND_PORT, dataDir });
  desktop = await new Desktop().start({ trayHost: false });
});

after(async () => {
  await desktop?.stop();
  await backend?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

let launches = 0;

const path = (call) => call('return location.pathname', 3000).catch(() => '');
const bodyText = (call) => call('return document.body.innerText', 3000).catch(() => '');
const pageHasMarker = (call) =>
  call(`return document.documentElement.outerHTML.includes(${JSON.stringify(MARKER)})`);

/** Clicks the button (or tab) whose text is exactly `text`. */
const click = (call, text) =>
  call(`
    const target = [...document.querySelectorAll('button, .adm-tab-bar-item, [role=switch]')]
      .find((element) => element.textContent.trim() === ${JSON.stringify(text)} || element.getAttribute('aria-label') === ${JSON.stringify(text)});
    if (!target) throw new Error('nothing to click named ' + ${JSON.stringify(text)});
    if (target.disabled) throw new Error(${JSON.stringify(text)} + ' is disabled');
    target.click();
    return true;`);
const isDisabled = (call, text) =>
  call(
    `return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})?.disabled ?? null`,
  );
/** The right-hand text of the list row labelled `label`. */
const rowValue = (call, label) =>
  call(`
    const row = [...document.querySelectorAll('.adm-list-item')]
      .find((item) => item.querySelector('.adm-list-item-content-main')?.textContent.trim() === ${JSON.stringify(label)});
    return row?.querySelector('.adm-list-item-content-extra')?.textContent.trim() ?? null;`);
const waitRow = (call, label, value) =>
  waitFor(`"${label}" to read ${value}`, async () => (await rowValue(call, label)) === value, {
    timeout: 20_000,
  });
const waitText = (call, text, timeout = 20_000) =>
  waitFor(`"${text}" on the page`, async () => (await bodyText(call)).includes(text), { timeout });

/** The host with the driver, signed in and on the Me page; `body` runs there. */
async function withMePage(body) {
  const driven = await launchHost(desktop, {
    driverLibrary,
    folder: work,
    name: `me${++launches}`,
    callTimeout: 20_000,
  });
  const { call, host } = driven;
  try {
    // The sign-in screen, or the frame of a restored session ("/checkin"
    // shows before the session is known, so the tab bar decides).
    const where = () =>
      call(`return document.querySelector('.adm-tab-bar') ? 'frame' : location.pathname`, 3000).catch(
        () => '',
      );
    await waitFor('the main page', async () => ['frame', '/login'].includes(await where()), {
      timeout: 60_000,
    });
    if ((await where()) === '/login') {
      await call(`document.querySelector('form').requestSubmit(); return true`);
      await waitFor('the signed-in frame', async () => (await where()) === 'frame', { timeout: 30_000 });
    }
    // A full load at /me: the host answers every app route with the app page.
    if ((await path(call)) !== '/me') await call(`location.assign('/me'); return true`);
    await waitText(call, '前端升级 (OTA)', 30_000);
    return await body(driven);
  } catch (error) {
    const lines = host.output.split('\n').filter((line) => !line.startsWith('[driver]'));
    throw new Error(
      `${error instanceof Error ? error.message : error}\nthe host said:\n${lines.slice(-40).join('\n')}`,
      { cause: error },
    );
  } finally {
    await driven.stop();
  }
}

/** The main window alone, as the user sees it. */
async function shoot(name) {
  const [id] = await desktop.visibleWindows('Tessel');
  if (id) await desktop.x('import', ['-window', id, join(shots, `${name}.png`)]);
}

const confirmations = (host) => host.output.split('[ota] notifyReady ok').length - 1;

test(
  'check, update with progress into the new bundle, then roll back to the built-in one',
  { skip },
  async () => {
    await publishBundle(BUNDLE_VERSION);
    await withMePage(async ({ call, host }) => {
      await waitText(call, '外壳 v0.2.1');
      await waitRow(call, '运行资源', '内置');
      assert.equal(await isDisabled(call, '回滚'), null, 'no rollback while the built-in bundle runs');

      await click(call, '检查更新');
      await waitText(call, `发现新版本 v${BUNDLE_VERSION}`);
      await waitText(call, `我的页升级测试 ${BUNDLE_VERSION}`);
      assert.equal(await isDisabled(call, '立即升级'), false);
      await shoot('me-update-available');

      // What the progress row showed, collected in the page until the success toast.
      await call(`
      window.__progressSeen = [];
      new MutationObserver(() => {
        const row = document.querySelector('.me-progress-text');
        if (row) window.__progressSeen.push(row.textContent);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
      return true;`);
      const before = confirmations(host);
      await click(call, '立即升级');
      const seen = await call(
        `await new Promise((resolve) => {
         const timer = setInterval(() => {
           if (document.body.innerText.includes('已下载 v${BUNDLE_VERSION}, 即将重启')) { clearInterval(timer); resolve(); }
         }, 10);
       });
       return window.__progressSeen;`,
        60_000,
      );
      assert.ok(seen.length > 0, 'the progress row was shown');
      assert.ok(
        seen.every((text) => text.startsWith('正在下载')),
        JSON.stringify(seen.slice(0, 3)),
      );
      assert.match(seen.at(-1), /^正在下载 100% \(\d+ KB \/ \d+ KB\)$/);

      // The page reloads by itself into the new bundle, which confirms itself.
      await waitFor('the reload into the new bundle', () => confirmations(host) > before, {
        timeout: 30_000,
      });
      assert.equal(await pageHasMarker(call), true);
      assert.equal(await path(call), '/me');
      // The published copy of the UI carries the built-in version number; the
      // updater names the bundle it serves.
      await waitRow(call, '运行资源', `v${BUNDLE_VERSION}`);
      await waitText(call, '已确认运行正常');
      assert.equal(await isDisabled(call, '回滚'), false);

      // The host's own confirm dialog is not drivable here: answer it in the page.
      await call('window.confirm = () => true; return true');
      const beforeRollback = confirmations(host);
      await click(call, '回滚');
      await waitFor('the reload after the rollback', () => confirmations(host) > beforeRollback, {
        timeout: 30_000,
      });
      assert.equal(await pageHasMarker(call), false);
      await waitText(call, '已回滚到内置版本');
      await waitRow(call, '运行资源', '内置');
      assert.equal(await isDisabled(call, '回滚'), null);
      await shoot('me-after-rollback');
    });
  },
);

test(
  'a bundle applied but never run is rolled back at the next start, and the log says why',
  { skip },
  async () => {
    await withMePage(async ({ call }) => {
      await click(call, '检查更新');
      await waitText(call, `发现新版本 v${BUNDLE_VERSION}`);
      await click(call, '立即升级');
      // Ended the moment the bundle is active, before the page can reload.
      await waitFor(
        'the activation',
        async () => (await call(`return window.__TESSEL__.invoke('hotswap_current_version')`)).active,
        { timeout: 60_000, interval: 20 },
      );
    });

    await withMePage(async ({ call }) => {
      assert.equal(await pageHasMarker(call), false);
      await waitText(call, `启动时回滚 v${BUNDLE_VERSION}`);
      await waitText(call, '上次启动未确认运行正常');
      await waitRow(call, '运行资源', '内置');
      await shoot('me-rolled-back-at-start');
    });
  },
);

test('the development switch decides whether a rebuild of the running version is new', { skip }, async () => {
  // A newer build of the version the built-in bundle already runs.
  await publishBundle(HOST_VERSION);
  await withMePage(async ({ call }) => {
    await click(call, '检查更新');
    await waitText(call, '已是最新版本');
    assert.equal(await isDisabled(call, '立即升级'), true);

    await click(call, '开发版本');
    await waitText(call, '开发版本: 按构建号判新');
    await click(call, '检查更新');
    await waitText(call, `发现新版本 v${HOST_VERSION}`);
    assert.equal(await isDisabled(call, '立即升级'), false);

    await click(call, '开发版本');
    await waitText(call, '正式口径: 按版本号判新');
    assert.equal(await isDisabled(call, '立即升级'), true);
  });
});
