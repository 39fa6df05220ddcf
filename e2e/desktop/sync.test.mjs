// The sync store inside the real host under Xvfb (WebKitGTK, IndexedDB
// storage): sign in, the personal project syncs down, a local change goes up
// and comes back with its number, and the data survive a restart of the host
// while the backend is down, with a change made meanwhile uploaded later.
//
// The host's built-in bundle talks to http://127.0.0.1:3001 (config/dev.env),
// so the backend must run there: the suite skips when the port is taken. The
// page is driven through a GTK module (pageDriver.c, built here with gcc).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Desktop, hostBin, prerequisiteSkip, sleep, waitFor } from './lib/desktop.mjs';
import { buildPageDriver, launchDrivenHost as launchHost, portAnswers } from './lib/drivenHost.mjs';
import { apiCall, apiSignIn, startSyncBackend } from '../browser/syncSupport.js';

const BACKEND_PORT = 3001;
const SYNC_WAIT_MS = 40_000;

const skip = prerequisiteSkip(
  (await portAnswers(BACKEND_PORT))
    ? `port ${BACKEND_PORT} is in use: the host's bundle talks to the backend there, stop whatever runs on it`
    : !existsSync(hostBin)
      ? `no host binary at ${hostBin}: build the target tessel`
      : false,
);

let desktop;
let backend;
let work;
let driverLibrary;

before(async () => {
  if (skip) return;
  work = mkdtempSync(join(tmpdir(), 'tessel-sync-desktop-'));
  driverLibrary = await buildPageDriver(work);
  backend = await startSyncBackend({ port: BACKEND_PORT });
  desktop = await new Desktop().start({ trayHost: false });
});

after(async () => {
  await desktop?.stop();
  await backend?.stop();
  if (backend) rmSync(backend.dataDir, { recursive: true, force: true });
  if (work) rmSync(work, { recursive: true, force: true });
});

/** Waits for the interface's test hooks: set from its first load on, but a reload makes sure of it. */
async function testHooks(call) {
  if ((await call('return typeof window.__tesselTestDb')) === 'function') return;
  await call('reload');
  await waitFor(
    'the test hooks',
    async () => (await call('return typeof window.__tesselTestDb', 2000).catch(() => '')) === 'function',
    { timeout: 30_000 },
  );
}

/**
 * The host with the driver loaded, once its page answers and, unless it
 * starts on the static sign-in screen (the interface loads once that is
 * used), has the test hooks.
 */
async function launchDrivenHost(name) {
  const { host, call, stop } = await launchHost(desktop, { driverLibrary, folder: work, name });
  await waitFor('the main page', () => call('return location.href', 2000).catch(() => null), {
    timeout: 30_000,
  });
  const signInScreenAlone = await call(
    "return document.documentElement.classList.contains('boot-signed-out') && document.getElementById('boot') !== null",
  );
  if (!signInScreenAlone) await testHooks(call);
  return { host, call, stop };
}

const sql = (call, text, params = []) =>
  call(
    `return (async () => (await window.__tesselTestDb()).getAll(${JSON.stringify(text)}, ${JSON.stringify(params)}))()`,
  );
const exec = (call, text, params = []) =>
  call(
    `return (async () => { await (await window.__tesselTestDb()).execute(${JSON.stringify(text)}, ${JSON.stringify(params)}); return true; })()`,
  );
const count = async (call, from, params = []) =>
  (await sql(call, `SELECT COUNT(*) AS n FROM ${from}`, params))[0].n;
const path = (call) => call('return location.pathname', 3000).catch(() => '');

async function insertTask(call, id, projectId, columnId, title) {
  const now = new Date().toISOString();
  await exec(
    call,
    `INSERT INTO Task (id, uuid, projectId, columnId, title, status, extras, sortOrder, archived, createdAt, updatedAt)
     VALUES (?, ?, ?, ?, ?, 'todo', '[]', 0, 0, ?, ?)`,
    [id, id, projectId, columnId, title, now, now],
  );
}

test(
  'inside the host: sign in, sync down, upload a change, keep everything over a restart',
  { skip },
  async () => {
    const first = await launchDrivenHost('first');
    const { call } = first;
    try {
      await waitFor('the sign-in page', async () => (await path(call)) === '/login', { timeout: 20_000 });
      await call(`document.querySelector('form').requestSubmit(); return true`);
      await waitFor('the landing page', async () => (await path(call)) === '/checkin', { timeout: 20_000 });
      await testHooks(call);

      const { token } = await apiSignIn(backend.origin);
      const projectId = (await apiCall(backend.origin, token, '/projects')).items[0].id;
      await waitFor(
        'the personal project in the host',
        async () => (await count(call, 'Project WHERE id = ?', [projectId])) === 1,
        {
          timeout: SYNC_WAIT_MS,
        },
      );
      assert.equal(await count(call, 'BoardColumn WHERE projectId = ?', [projectId]), 4);
      // WebKitGTK has no OPFS sync handles: the database lives in IndexedDB.
      const databases = await call('return (async () => (await indexedDB.databases()).map((d) => d.name))()');
      assert.ok(databases.includes('tessel-powersync.db'), `IndexedDB holds ${databases}`);

      const columnId = (
        await sql(call, 'SELECT id FROM BoardColumn WHERE projectId = ? ORDER BY sortOrder LIMIT 1', [
          projectId,
        ])
      )[0].id;
      await insertTask(call, 'desktop-task', projectId, columnId, '桌面端任务');
      await waitFor(
        'the number from the backend',
        async () =>
          (await sql(call, 'SELECT number FROM Task WHERE id = ?', ['desktop-task']))[0]?.number === 1,
        {
          timeout: SYNC_WAIT_MS,
        },
      );
      assert.equal((await apiCall(backend.origin, token, '/projects')).items[0].taskCount, 1);

      // A restore while online caches the signed-in user for the offline start.
      await call('reload');
      await waitFor('the restored landing page', async () => (await path(call)) === '/checkin', {
        timeout: 20_000,
      });
      // WebKit writes local storage to disk shortly after the page does; the
      // host is killed, not quit, so give it that moment.
      await sleep(2000);
      await first.stop();
      await backend.stop({ keepData: true });

      const second = await launchDrivenHost('second');
      try {
        await waitFor('the offline start, signed in', async () => (await path(second.call)) === '/checkin', {
          timeout: 20_000,
        });
        assert.deepEqual(await sql(second.call, 'SELECT title, number FROM Task'), [
          { title: '桌面端任务', number: 1 },
        ]);
        assert.equal(await count(second.call, 'Project'), 1);
        assert.equal(await count(second.call, 'ps_crud'), 0);

        await insertTask(second.call, 'offline-task', projectId, columnId, '离线任务');
        assert.equal(await count(second.call, 'ps_crud'), 1);
        backend = await startSyncBackend({ port: BACKEND_PORT, dataDir: backend.dataDir });
        await waitFor(
          'the offline change uploaded',
          async () =>
            (await sql(second.call, 'SELECT number FROM Task WHERE id = ?', ['offline-task']))[0]?.number ===
            2,
          {
            timeout: SYNC_WAIT_MS,
          },
        );
        assert.equal(await count(second.call, 'ps_crud'), 0);
        assert.equal((await apiCall(backend.origin, token, '/projects')).items[0].taskCount, 2);
        assert.doesNotMatch(second.host.output, /\[powersync\]/);
      } catch (error) {
        const lines = second.host.output.split('\n').filter((line) => !line.startsWith('[driver]'));
        throw new Error(
          `${error instanceof Error ? error.message : error}\nthe host said:\n${lines.slice(-40).join('\n')}`,
          { cause: error },
        );
      } finally {
        await second.stop();
      }
    } finally {
      if (first.host.exitCode === null && first.host.signalCode === null) await first.stop();
    }
  },
);
