// What the first screen loads: the sign-in screen stands without the
// interface until it is used; the sync client's database engine (its wasm)
// stays unloaded through sign-in and the tabs that do not need it, loads
// with the task tab, and the sign-out still wipes the local database.
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';
import { launchBrowser, newPage, signInWithDefaults, sleep, storageOf, waitFor } from './harness.js';
import { startSyncBackend } from './syncSupport.js';

/** @type {Awaited<ReturnType<typeof startSyncBackend>>} */
let backend;
/** @type {import('playwright-core').Browser} */
let browser;

before(async () => {
  backend = await startSyncBackend({ ui: true });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await backend?.stop();
});

const tab = (page, label) => page.locator('.adm-tab-bar-item', { hasText: label });

it('shows the sign-in screen without the interface until the user reaches it', async () => {
  const { context, page, errors } = await newPage(browser);
  const interfaceCode = [];
  context.on('request', (request) => {
    if (/\/assets\/startInterface-[^/]*\.js/.test(request.url())) interfaceCode.push(request.url());
  });
  await page.goto(`${backend.origin}/task/list`);
  // The interface's route for a start without a session, before it runs.
  await page.waitForURL(`${backend.origin}/login`);
  await page.locator('#boot form').waitFor();
  // An absence is asserted: give a late fetch its chance first.
  await sleep(1500);
  assert.deepEqual(interfaceCode, [], 'the interface is not fetched before the screen is used');

  await page.mouse.move(100, 100);
  await page.locator('#boot').waitFor({ state: 'detached' });
  assert.equal(interfaceCode.length, 1);
  await page.locator('#root .login-page form').waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});

it('loads the database engine with the task tab, not at sign-in or on the other tabs', async () => {
  const { context, page, errors } = await newPage(browser);
  const engine = [];
  // Workers fetch the wasm too: watch the whole context.
  context.on('request', (request) => {
    if (/\.wasm(\?|$)|powersyncDatabase-/.test(request.url())) engine.push(request.url());
  });

  await signInWithDefaults(page, backend.origin);
  await page.getByRole('heading', { name: '打卡' }).waitFor();
  await page.locator('.habit-card, .adm-empty, .habits-view').first().waitFor();
  await tab(page, '我').click();
  await page.getByText('退出登录', { exact: true }).waitFor();
  await tab(page, '宏观').click();
  await page.waitForURL(/\/macro\//);
  await tab(page, '监控').click();
  await page.waitForURL(/\/monitor$/);
  // An absence is asserted: give a late fetch its chance first.
  await sleep(1500);
  assert.deepEqual(engine, [], 'nothing of the database engine is fetched before the task tab');
  assert.equal((await storageOf(page)).tessel_ps_owner, undefined);

  await tab(page, '任务').click();
  await waitFor('the wasm fetched', () => engine.some((url) => /\.wasm/.test(url)));
  await page.locator('.project-view').waitFor();
  await waitFor('the database connected for the user', async () =>
    Boolean((await storageOf(page)).tessel_ps_owner),
  );

  await tab(page, '我').click();
  page.once('dialog', (dialog) => void dialog.accept());
  await page.getByText('退出登录', { exact: true }).click();
  await page.waitForURL(`${backend.origin}/login`);
  // The owner mark goes only once the rows and queued changes are gone.
  await waitFor(
    'the local database wiped',
    async () => (await storageOf(page)).tessel_ps_owner === undefined,
  );
  assert.deepEqual(errors, []);
  await context.close();
});

it('connects at start only while changes of an earlier run still wait to upload', async () => {
  const { context, page, errors } = await newPage(browser);
  let engine = [];
  context.on('request', (request) => {
    if (/\.wasm(\?|$)/.test(request.url())) engine.push(request.url());
  });
  const pending = async () => (await storageOf(page)).tessel_ps_pending;

  await signInWithDefaults(page, backend.origin);
  await tab(page, '任务').click();
  await page.locator('.project-view').waitFor();
  // A change made while uploads fail stays queued, and marked.
  await context.route('**/api/powersync/upload', (route) => route.abort('internetdisconnected'));
  await page.getByRole('button', { name: '+ 新增' }).click();
  await page.locator('.quick-add-input').fill('待上传的任务');
  await page.locator('.quick-add-input').press('Enter');
  await page.locator('.task-row', { hasText: '待上传的任务' }).waitFor();
  assert.equal(await pending(), '1');

  // The next start connects on the check-in tab, and the change goes up.
  await context.unroute('**/api/powersync/upload');
  engine = [];
  await page.goto(`${backend.origin}/checkin`);
  await waitFor('the wasm fetched at start', () => engine.length > 0);
  await waitFor('the queue uploaded and the mark gone', async () => (await pending()) === undefined, 30_000);

  // With nothing left to upload, the next start loads nothing.
  engine = [];
  await page.goto(`${backend.origin}/checkin`);
  await page.getByRole('heading', { name: '打卡' }).waitFor();
  await sleep(1500);
  assert.deepEqual(engine, []);
  assert.deepEqual(errors, []);
  await context.close();
});
