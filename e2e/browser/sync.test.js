// The sync store in Chromium with the real PowerSync client against the
// stand-in backend: two devices of one user, offline changes, restarts,
// failing token requests, and sign-out followed by another user. The pages
// reach the local database through the test hook (`__tesselTestDb`).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { VIEWPORT, devSettings, launchBrowser, signInAs, signInWithDefaults } from './harness.js';
import { apiCall, apiSignIn, sleep, startSyncBackend, waitFor } from './syncSupport.js';
import { execute, query } from './taskSupport.js';

const SYNC_WAIT_MS = 30_000; // the client retries every ~5 s
const API_OR_SYNC = /\/(api|sync)\/|\/write-checkpoint2\.json/;

/** @type {Awaited<ReturnType<typeof startSyncBackend>>} */
let backend;
/** @type {import('playwright-core').Browser} */
let browser;
let apiToken = '';
let projectId = '';

before(async () => {
  backend = await startSyncBackend({ ui: true });
  browser = await launchBrowser();
  ({ token: apiToken } = await apiSignIn(backend.origin));
  projectId = (await apiCall(backend.origin, apiToken, '/projects')).items[0].id;
});

after(async () => {
  await browser?.close();
  await backend?.stop();
});

/** A browser profile of its own: one device. */
async function openDevice() {
  const context = await browser.newContext({ viewport: VIEWPORT, locale: 'zh-CN' });
  await context.addInitScript(() => {
    /** @type {any} */ (window).__tesselTestHooks = true;
  });
  const page = await context.newPage();
  const errors = [];
  const logs = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => logs.push(message.text()));
  return { context, page, errors, logs };
}

/** @returns {Promise<{ connected: boolean, hasSynced: boolean | undefined }>} */
function syncStatus(page) {
  return page.evaluate(async () => {
    const status = (await /** @type {any} */ (window).__tesselTestDb()).currentStatus;
    return { connected: status.connected, hasSynced: status.hasSynced };
  });
}

async function count(page, sql, params = []) {
  return (await query(page, `SELECT COUNT(*) AS n FROM ${sql}`, params))[0].n;
}

const firstColumn = async (page) =>
  (
    await query(page, 'SELECT id FROM BoardColumn WHERE projectId = ? ORDER BY sortOrder LIMIT 1', [
      projectId,
    ])
  )[0].id;

/** Inserts a task the way the task layer does: the whole row, no number. */
async function insertTask(page, id, title) {
  const now = new Date().toISOString();
  await execute(
    page,
    `INSERT INTO Task (id, uuid, projectId, columnId, title, status, extras, sortOrder, archived, createdAt, updatedAt)
     VALUES (?, ?, ?, ?, ?, 'todo', '[]', 0, 0, ?, ?)`,
    [id, id, projectId, await firstColumn(page), title, now, now],
  );
}

async function signedInDevice() {
  const device = await openDevice();
  await signInWithDefaults(device.page, backend.origin);
  await waitFor(
    'the personal project',
    async () => (await count(device.page, 'Project WHERE id = ?', [projectId])) === 1,
    SYNC_WAIT_MS,
  );
  return device;
}

describe('sync store in the browser', () => {
  it('two devices: a task made offline reaches the other device with its number; a deletion comes back', async () => {
    const a = await signedInDevice();
    const b = await signedInDevice();
    try {
      // Chromium has OPFS synchronous access handles: the database lives there.
      const files = await a.page.evaluate(async () => {
        const names = [];
        for await (const name of /** @type {any} */ (await navigator.storage.getDirectory()).keys())
          names.push(name);
        return names;
      });
      assert.ok(files.includes('tessel-powersync.db'), `OPFS holds ${files}`);

      await a.context.setOffline(true);
      await insertTask(a.page, 'offline-task', '离线创建');
      assert.deepEqual(await query(a.page, 'SELECT title, number FROM Task WHERE id = ?', ['offline-task']), [
        { title: '离线创建', number: null },
      ]);
      assert.equal(await count(a.page, 'ps_crud'), 1);
      await sleep(1500);
      assert.equal(await count(b.page, 'Task'), 0);

      await a.context.setOffline(false);
      for (const device of [b, a]) {
        await waitFor(
          'the task with its number',
          async () =>
            (await query(device.page, 'SELECT number FROM Task WHERE id = ?', ['offline-task']))[0]
              ?.number === 1,
          SYNC_WAIT_MS,
        );
      }
      assert.equal(await count(a.page, 'ps_crud'), 0);

      await execute(b.page, 'DELETE FROM Task WHERE id = ?', ['offline-task']);
      await waitFor('the deletion on A', async () => (await count(a.page, 'Task')) === 0, SYNC_WAIT_MS);
      assert.deepEqual([...a.errors, ...b.errors], []);
      assert.deepEqual(
        a.logs.filter((line) => line.startsWith('[powersync]')),
        [],
      );
    } finally {
      await a.context.close();
      await b.context.close();
    }
  });

  it('queued changes upload as whole rows: created and edited twice gives three PUTs, inserted and deleted PUT then DELETE', async () => {
    const device = await signedInDevice();
    try {
      const uploads = [];
      device.page.on('requestfinished', (request) => {
        if (request.url().endsWith('/api/powersync/upload'))
          uploads.push(JSON.parse(request.postData() ?? '{}'));
      });
      await device.context.setOffline(true);
      await insertTask(device.page, 'edited-task', 'v1');
      await execute(device.page, 'UPDATE Task SET title = ? WHERE id = ?', ['v2', 'edited-task']);
      await execute(device.page, 'UPDATE Task SET status = ? WHERE id = ?', ['doing', 'edited-task']);
      await execute(device.page, 'INSERT INTO TaskTag (id, uuid, taskId, name) VALUES (?, ?, ?, ?)', [
        'tag-1',
        'tag-1',
        'edited-task',
        'x',
      ]);
      await execute(device.page, 'DELETE FROM TaskTag WHERE id = ?', ['tag-1']);
      const [row] = await query(device.page, 'SELECT * FROM Task WHERE id = ?', ['edited-task']);
      await device.context.setOffline(false);

      await waitFor('the upload', () => uploads.length > 0, SYNC_WAIT_MS);
      assert.deepEqual(uploads[0].ops, [
        { id: '0', table: 'Task', op: 'PUT', uuid: 'edited-task', data: row },
        { id: '1', table: 'Task', op: 'PUT', uuid: 'edited-task', data: row },
        { id: '2', table: 'Task', op: 'PUT', uuid: 'edited-task', data: row },
        {
          id: '3',
          table: 'TaskTag',
          op: 'PUT',
          uuid: 'tag-1',
          data: { uuid: 'tag-1', taskId: 'edited-task', name: 'x' },
        },
        { id: '4', table: 'TaskTag', op: 'DELETE', uuid: 'tag-1', data: {} },
      ]);
      assert.equal(row.status, 'doing');
      await waitFor(
        'the number',
        async () =>
          (await query(device.page, 'SELECT number FROM Task WHERE id = ?', ['edited-task']))[0]?.number > 0,
        SYNC_WAIT_MS,
      );
      await execute(device.page, 'DELETE FROM Task WHERE id = ?', ['edited-task']);
      await waitFor('an empty queue', async () => (await count(device.page, 'ps_crud')) === 0, SYNC_WAIT_MS);
    } finally {
      await device.context.close();
    }
  });

  it('a restart while the backend is unreachable keeps rows and queue; the queue drains once it is back', async () => {
    const device = await signedInDevice();
    const { page, context } = device;
    try {
      await page.reload(); // a restore while online caches the signed-in user
      await waitFor('connected', async () => (await syncStatus(page)).connected, SYNC_WAIT_MS);
      await context.setOffline(true); // drops the open stream
      await context.route(API_OR_SYNC, (route) => route.abort('internetdisconnected'));
      await context.setOffline(false);
      await insertTask(page, 'restart-task', '重启前');

      await page.reload();
      await page.waitForURL(`${backend.origin}/checkin`);
      assert.deepEqual(await query(page, 'SELECT title FROM Task WHERE id = ?', ['restart-task']), [
        { title: '重启前' },
      ]);
      assert.equal(await count(page, 'ps_crud'), 1);
      assert.equal(await count(page, 'Project WHERE id = ?', [projectId]), 1);
      assert.equal((await syncStatus(page)).hasSynced, true);

      await context.unroute(API_OR_SYNC);
      await waitFor(
        'the upload after the restart',
        async () => (await count(page, 'ps_crud')) === 0,
        SYNC_WAIT_MS,
      );
      const { items } = await apiCall(backend.origin, apiToken, '/projects');
      assert.ok(items.find((p) => p.id === projectId).taskCount >= 1);
      await execute(page, 'DELETE FROM Task WHERE id = ?', ['restart-task']);
      await waitFor('the clean-up upload', async () => (await count(page, 'ps_crud')) === 0, SYNC_WAIT_MS);
    } finally {
      await context.close();
    }
  });

  it('without a token answer or cached credentials the device stays disconnected and works locally', async () => {
    const device = await signedInDevice();
    const { page, context } = device;
    try {
      await context.route('**/api/powersync/token', (route) =>
        route.fulfill({ status: 503, contentType: 'application/json', body: '{"error":"维护中"}' }),
      );
      await page.evaluate(() => localStorage.removeItem('tessel_ps_cred'));
      await page.reload();
      await page.waitForURL(`${backend.origin}/checkin`);
      await sleep(6000); // past one retry of the client
      assert.equal((await syncStatus(page)).connected, false);
      await insertTask(page, 'local-only', '只在本地');
      assert.deepEqual(await query(page, 'SELECT title FROM Task WHERE id = ?', ['local-only']), [
        { title: '只在本地' },
      ]);
      assert.equal(await count(page, 'ps_crud'), 1);

      await context.unroute('**/api/powersync/token');
      await waitFor('the later connection', async () => (await syncStatus(page)).connected, SYNC_WAIT_MS);
      await waitFor('the upload', async () => (await count(page, 'ps_crud')) === 0, SYNC_WAIT_MS);
      await execute(page, 'DELETE FROM Task WHERE id = ?', ['local-only']);
      await waitFor('the clean-up upload', async () => (await count(page, 'ps_crud')) === 0, SYNC_WAIT_MS);
    } finally {
      await context.close();
    }
  });

  it('sign-out empties the local database; the next user starts with only their own rows', async () => {
    const device = await signedInDevice();
    const { page, context } = device;
    try {
      await insertTask(page, 'before-sign-out', '第一位用户的任务');
      await waitFor('the upload', async () => (await count(page, 'ps_crud')) === 0, SYNC_WAIT_MS);
      await page.goto(`${backend.origin}/me`);
      page.once('dialog', (dialog) => void dialog.accept());
      await page.getByText('退出登录', { exact: true }).click();
      await page.waitForURL(`${backend.origin}/login`);
      await page.getByText('已退出').waitFor(); // the sign-out, wipe included, has finished
      for (const table of ['Project', 'ProjectMember', 'BoardColumn', 'Task', 'User', 'ps_crud']) {
        assert.equal(await count(page, table), 0, table);
      }
      assert.deepEqual(
        await page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith('tessel_ps'))),
        [],
      );

      backend.addAccount('第二位', 'second@tessel.test');
      const second = await apiSignIn(backend.origin, 'second@tessel.test');
      const ownProject = (await apiCall(backend.origin, second.token, '/projects')).items[0].id;
      await signInAs(page, backend.origin, 'second@tessel.test', devSettings().TESSEL_DEFAULT_PASSWORD);
      await waitFor(
        'the second user’s project',
        async () => (await count(page, 'Project')) === 1,
        SYNC_WAIT_MS,
      );
      assert.deepEqual(await query(page, 'SELECT id FROM Project'), [{ id: ownProject }]);
      assert.equal(await count(page, 'Task'), 0);
      assert.deepEqual(await query(page, 'SELECT name FROM User'), [{ name: '第二位' }]);
      assert.deepEqual(device.errors, []);
    } finally {
      await context.close();
      await apiCall(backend.origin, apiToken, '/powersync/upload', {
        ops: [{ id: '0', table: 'Task', op: 'DELETE', uuid: 'before-sign-out', data: {} }],
      });
    }
  });
});
