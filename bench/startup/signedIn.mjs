// The signed-in scenario's data: the stand-in backend with the default
// account, a few habits and `taskCount` tasks; then one profile of the host
// and one of Chromium that hold a stored session and the synced local
// database, made by signing in once as a user would. The measured runs start
// from copies of these profiles.
import { cpSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { waitFor } from '../../e2e/desktop/lib/desktop.mjs';
import { buildPageDriver, launchDrivenHost, portAnswers } from '../../e2e/desktop/lib/drivenHost.mjs';
import { apiCall, apiSignIn, startSyncBackend, taskRow } from '../../e2e/browser/syncSupport.js';
import { killTree } from './processes.mjs';

// The host's built-in bundle talks to the backend there (config/dev.env).
export const BACKEND_PORT = 3001;
const UPLOAD_CHUNK = 500;
const SYNC_TIMEOUT_MS = 180_000;
const HABITS = ['喝水', '健身', '读书', '早睡'];

const countTasks = `return (async () => {
  const db = await window.__tesselTestDb();
  return (await db.getAll('SELECT COUNT(*) AS n FROM Task'))[0].n;
})()`;

export async function startSeededBackend(taskCount) {
  if (await portAnswers(BACKEND_PORT))
    throw new Error(
      `port ${BACKEND_PORT} is in use: the host's bundle talks to the backend there, stop whatever runs on it`,
    );
  const backend = await startSyncBackend({ port: BACKEND_PORT });
  try {
    const { token } = await apiSignIn(backend.origin);
    for (const name of HABITS)
      await apiCall(backend.origin, token, '/checkin/habits', { name, period: 'day', target: 1 });
    const projectId = (await apiCall(backend.origin, token, '/projects')).items[0].id;
    for (let first = 0; first < taskCount; first += UPLOAD_CHUNK) {
      const ops = [];
      for (let i = first; i < Math.min(taskCount, first + UPLOAD_CHUNK); i++) {
        const id = `bench-${String(i).padStart(6, '0')}`;
        const row = taskRow(projectId, 'bench-column', `基准任务 ${i}`, {
          description: `第 ${i} 个任务的说明，长度与日常使用相近。`,
          sortOrder: i,
          number: i + 1,
        });
        ops.push({ id: String(i), table: 'Task', op: 'PUT', uuid: id, data: { id, ...row } });
      }
      // One retry: on a loaded machine a connection is now and then dropped.
      const upload = () => apiCall(backend.origin, token, '/powersync/upload', { ops });
      const { results } = await upload().catch(upload);
      const refused = results.find((r) => !r.ok);
      if (refused) throw new Error(`seeding refused: ${JSON.stringify(refused)}`);
    }
    return backend;
  } catch (error) {
    await backend.stop();
    throw error;
  }
}

/**
 * Signs the host in on `desktop` through its sign-in screen, waits until the
 * local database holds `taskCount` tasks, and copies the host's folders to
 * `template` (config, data, cache under it).
 */
export async function makeHostProfile(desktop, { work, taskCount, template }) {
  const driverLibrary = await buildPageDriver(work);
  const { host, call, stop } = await launchDrivenHost(desktop, {
    driverLibrary,
    folder: work,
    name: 'profile',
  });
  try {
    const path = () => call('return location.pathname', 3000).catch(() => '');
    await waitFor('the sign-in screen', async () => (await path()) === '/login', { timeout: 30_000 });
    await call(`document.querySelector('form').requestSubmit(); return true`);
    await waitFor('the landing screen', async () => (await path()) === '/checkin', { timeout: 20_000 });
    await waitFor('the local database to fill', async () => (await call(countTasks, 10_000)) === taskCount, {
      timeout: SYNC_TIMEOUT_MS,
      interval: 1000,
    });
    // Let IndexedDB settle on disk before the process goes.
    await new Promise((r) => setTimeout(r, 2000));
  } finally {
    // With its web engine's processes: left to end on their own, they may
    // still be closing their databases while the folders are copied.
    await killTree(host);
    await stop();
  }
  mkdirSync(template, { recursive: true });
  for (const folder of ['config', 'data', 'cache'])
    cpSync(join(desktop.home, folder), join(template, folder), { recursive: true });
}

/** The same for Chromium, on the static server's `url`; the profile is left in `profile`. */
export async function makeChromiumProfile({ chromiumBin, url, taskCount, profile, args }) {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumBin,
    headless: true,
    args,
    viewport: { width: 405, height: 720 },
  });
  try {
    await context.addInitScript(() => {
      window.__tesselTestHooks = true;
    });
    const page = await context.newPage();
    await page.goto(`${url}login`);
    await page.getByRole('button', { name: '登录' }).click();
    await page.waitForURL(`${url}checkin`);
    await waitFor(
      'the local database to fill',
      async () => (await page.evaluate(new Function(countTasks))) === taskCount,
      { timeout: SYNC_TIMEOUT_MS, interval: 1000 },
    );
    // As for the host: the landing settles (and leaves its early copy) before the profile is kept.
    await new Promise((r) => setTimeout(r, 2000));
  } finally {
    await context.close();
  }
}
