// The Me page in a plain browser against the real backend: checking for a UI
// update works, applying one says it needs the desktop client, and the data
// export downloads a file holding what the user made.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';
import { REPO, VIEWPORT, launchBrowser, screenshot, signInWithDefaults } from './harness.js';
import { apiCall, apiSignIn, startSyncBackend, waitFor } from './syncSupport.js';

const run = promisify(execFile);
const SYNC_WAIT_MS = 30_000;
const backendBin = path.resolve(REPO, process.env.TESSEL_BACKEND_BIN ?? 'build/backend/tessel-backend');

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

/** A signed-in page of its own profile, on the Me page. */
async function openMePage() {
  const context = await browser.newContext({ viewport: VIEWPORT, locale: 'zh-CN', acceptDownloads: true });
  await context.addInitScript(() => {
    /** @type {any} */ (window).__tesselTestHooks = true;
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await signInWithDefaults(page, backend.origin);
  await page.locator('.adm-tab-bar-item').filter({ hasText: '我' }).click();
  await page.waitForURL(`${backend.origin}/me`);
  await page.getByText('前端升级 (OTA)').waitFor();
  return { context, page, errors };
}

async function publish(version, notes) {
  await run(backendBin, ['signing-key', '--data', backend.dataDir]);
  const { stdout } = await run(backendBin, [
    'publish',
    '--data',
    backend.dataDir,
    '--dir',
    path.join(REPO, 'ui/dist-web'),
    '--version',
    version,
    '--notes',
    notes,
  ]);
  return JSON.parse(stdout);
}

const toast = (page, text) => page.locator('.adm-toast-main').filter({ hasText: text }).waitFor();

describe('the Me page in a plain browser', () => {
  it('checks for an update, and an apply says it needs the desktop client', async () => {
    const { context, page, errors } = await openMePage();
    try {
      assert.equal(await page.evaluate(() => document.body.classList.contains('me-safe-top')), true);
      await page.getByText('实际升级需要在桌面客户端中进行').waitFor();
      assert.equal(await page.getByText('外壳 v—').isVisible(), true);
      assert.equal(await page.getByRole('button', { name: '回滚' }).count(), 0);

      await page.getByRole('button', { name: '检查更新' }).click();
      await toast(page, '当前没有可用更新');
      assert.equal(await page.getByRole('button', { name: '立即升级' }).isDisabled(), true);
      await page.waitForTimeout(2200); // the toast fades
      await screenshot(page, 'me-no-update');

      const release = await publish('9.1.0', '浏览器检查测试');
      await page.getByRole('button', { name: '检查更新' }).click();
      await toast(page, '发现新版本 v9.1.0');
      await page.getByText('浏览器检查测试').waitFor();
      const kb = Math.round(release.bundle_size / 1024);
      await page.getByText(`新版本 (${kb} KB)`).waitFor();
      assert.equal(await page.getByRole('button', { name: '立即升级' }).isEnabled(), true);
      await page.waitForTimeout(2200);
      await screenshot(page, 'me-update-available');

      await page.getByRole('button', { name: '立即升级' }).click();
      await toast(page, '升级失败: 浏览器中无法安装更新');
      await page.locator('.me-error').filter({ hasText: '桌面客户端' }).waitFor();
      assert.equal(await page.getByRole('button', { name: '立即升级' }).isDisabled(), true);
      // The offered version stays described after the failure.
      assert.equal(await page.getByText('浏览器检查测试').isVisible(), true);

      // The development setting withdraws the offer and says how it now judges.
      await page.getByRole('switch').click();
      await toast(page, '开发版本: 按构建号判新');
      assert.equal(await page.getByText('浏览器检查测试').count(), 0);
      assert.equal(await page.evaluate(() => localStorage.getItem('tessel_ota_dev_mode')), '1');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('exports habits with their checks, checklists and tasks as JSON and the tasks as CSV', async () => {
    const { token } = await apiSignIn(backend.origin);
    const habit = (
      await apiCall(backend.origin, token, '/checkin/habits', {
        name: '导出跑步',
        period: 'day',
        target: 1,
        color: '#1677ff',
      })
    ).item;
    const today = new Date(Date.now() + 8 * 3600_000).toISOString().slice(0, 10);
    await apiCall(backend.origin, token, `/checkin/habits/${habit.id}/check`, {
      date: today,
      note: '5 公里',
    });
    const list = (await apiCall(backend.origin, token, '/checklists', { title: '导出清单', scene: '日常' }))
      .item;
    await apiCall(backend.origin, token, `/checklists/${list.id}/items`, { title: '钥匙, 手机' });

    const { context, page, errors } = await openMePage();
    try {
      const projectId = (await apiCall(backend.origin, token, '/projects')).items[0].id;
      const columns = () =>
        page.evaluate(
          async (id) =>
            (await /** @type {any} */ (window).__tesselTestDb()).getAll(
              'SELECT id FROM BoardColumn WHERE projectId = ? ORDER BY sortOrder',
              [id],
            ),
          projectId,
        );
      const columnId = (await waitFor('the personal project', async () => (await columns())[0], SYNC_WAIT_MS))
        .id;
      const now = new Date().toISOString();
      await page.evaluate(
        async ([projectId, columnId, now]) =>
          (await /** @type {any} */ (window).__tesselTestDb()).execute(
            `INSERT INTO Task (id, uuid, projectId, columnId, title, status, extras, sortOrder, archived, createdAt, updatedAt)
             VALUES ('export-task', 'export-task', ?, ?, '=写报告', 'todo', '[]', 0, 0, ?, ?)`,
            [projectId, columnId, now, now],
          ),
        [projectId, columnId, now],
      );

      await page.getByText('导出数据').click();
      const jsonDownload = page.waitForEvent('download');
      await page.getByText('全部数据 (JSON)').click();
      const jsonFile = await jsonDownload;
      assert.match(jsonFile.suggestedFilename(), /^tessel-export-\d{8}\.json$/);
      const data = JSON.parse(await readFile(await jsonFile.path(), 'utf8'));
      assert.equal(data.format, 'tessel-export');
      const exportedHabit = data.checkin.habits.find((h) => h.name === '导出跑步');
      assert.deepEqual(
        exportedHabit.checks.map((c) => [c.date, c.note]),
        [[today, '5 公里']],
      );
      const exportedList = data.checkin.checklists.find((l) => l.title === '导出清单');
      assert.deepEqual(
        exportedList.items.map((i) => i.title),
        ['钥匙, 手机'],
      );
      const project = data.projects.find((p) => p.id === projectId);
      assert.ok(project, JSON.stringify(data.projects));
      assert.deepEqual(
        project.tasks.map((t) => [t.id, t.title, t.columnId]),
        [['export-task', '=写报告', columnId]],
      );

      await page.getByText('导出数据').click();
      const csvDownload = page.waitForEvent('download');
      await page.getByText('任务表格 (CSV)').click();
      const csvFile = await csvDownload;
      assert.match(csvFile.suggestedFilename(), /^tessel-tasks-\d{8}\.csv$/);
      const lines = (await readFile(await csvFile.path(), 'utf8')).split('\r\n');
      assert.match(lines[0], /^\uFEFF项目,列,编号,标题,/);
      assert.equal(lines.length, 3, lines.join('\n'));
      assert.match(lines[1], /,'=写报告,/);
      assert.match(lines[1], /,export-task$/);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('on a freshly signed-in device waits for the first sync, so the export holds the projects', async () => {
    const { token } = await apiSignIn(backend.origin);
    const projectIds = (await apiCall(backend.origin, token, '/projects')).items.map((p) => p.id);
    const { context, page, errors } = await openMePage();
    try {
      // Nothing has opened the local database yet: the export is its first use.
      await page.getByText('导出数据').click();
      const download = page.waitForEvent('download');
      await page.getByText('全部数据 (JSON)').click();
      const data = JSON.parse(await readFile(await (await download).path(), 'utf8'));
      assert.deepEqual(data.projects.map((p) => p.id).sort(), [...projectIds].sort());
      assert.ok(projectIds.length > 0);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('draws a running download with its figures (a stand-in bridge holds the download at half way)', async () => {
    const release = await publish('9.2.0', '下载进度截图');
    const context = await browser.newContext({ viewport: VIEWPORT, locale: 'zh-CN' });
    // The page then believes it runs in the host: the check reads the
    // server's manifest, the apply reports half of the archive and waits.
    await context.addInitScript((size) => {
      const handlers = new Map();
      let next = 1;
      /** @type {any} */ (window).__TESSEL__ = {
        invoke: async (command) => {
          if (command === 'hotswap_current_version')
            return { version: null, sequence: 0, binary_version: '0.2.1', active: false };
          if (command === 'plugin:app|version') return '0.2.1';
          if (command === 'hotswap_apply') {
            for (const { event, handler } of handlers.values())
              if (event === 'hotswap://download-progress')
                handler({ downloaded: Math.round(size / 2), total: size });
            return new Promise(() => {});
          }
          return null;
        },
        listen: (event, handler) => {
          handlers.set(next, { event, handler });
          return next++;
        },
        unlisten: (handle) => handlers.delete(handle),
      };
    }, release.bundle_size);
    const page = await context.newPage();
    try {
      await signInWithDefaults(page, backend.origin);
      await page.locator('.adm-tab-bar-item').filter({ hasText: '我' }).click();
      await page.getByRole('button', { name: '检查更新' }).click();
      await toast(page, '发现新版本 v9.2.0');
      await page.getByRole('button', { name: '立即升级' }).click();
      const half = Math.round(Math.round(release.bundle_size / 2) / 1024);
      await page
        .getByText(`正在下载 50% (${half} KB / ${Math.round(release.bundle_size / 1024)} KB)`)
        .waitFor();
      assert.equal(await page.getByRole('button', { name: '检查更新' }).isDisabled(), true);
      await page.waitForTimeout(2200);
      await screenshot(page, 'me-downloading');
    } finally {
      await context.close();
    }
  });
});
