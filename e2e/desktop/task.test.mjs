// The task tab inside the real host under Xvfb (WebKitGTK), driven by a real
// X pointer through xdotool: a card dragged to another board column by a
// long press, a list row reordered by its grip, and the detail opened with a
// field saved. Page state is read through the page driver (pageDriver.c).
//
// The host's built-in bundle talks to http://127.0.0.1:3001 (config/dev.env),
// so the backend must run there: the suite skips when the port is taken.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Desktop, hostBin, prerequisiteSkip, repoRoot, sleep, waitFor } from './lib/desktop.mjs';
import { buildPageDriver, launchDrivenHost, portAnswers } from './lib/drivenHost.mjs';
import { apiCall, apiSignIn, startSyncBackend } from '../browser/syncSupport.js';

const BACKEND_PORT = 3001;
const SYNC_WAIT_MS = 40_000;
const LONG_PRESS_HOLD_MS = 700; // the board's long press is 400 ms
const shots = join(repoRoot, 'e2e/artifacts/desktop');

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
  work = mkdtempSync(join(tmpdir(), 'tessel-task-desktop-'));
  mkdirSync(shots, { recursive: true });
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

const json = (value) => JSON.stringify(value);
const path = (call) => call('return location.pathname', 3000).catch(() => '');
const sql = (call, text, params = []) =>
  call(`return (async () => (await window.__tesselTestDb()).getAll(${json(text)}, ${json(params)}))()`);
const exec = (call, text, params = []) =>
  call(
    `return (async () => { await (await window.__tesselTestDb()).execute(${json(text)}, ${json(params)}); return true; })()`,
  );

/** The viewport rectangle of the first element matching `selector` whose text contains `text`. */
const rectOf = (call, selector, text = '') =>
  call(`
    const element = [...document.querySelectorAll(${json(selector)})]
      .find((candidate) => candidate.textContent.includes(${json(text)}));
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };`);

const bodyText = (call) => call('return document.body.innerText', 3000).catch(() => '');

/**
 * Where page (CSS) coordinates lie on the X screen: the pointer is put at two
 * screen points over the window and the page reports where it saw them.
 */
async function calibrate(call, windowId) {
  const g = await desktop.geometry(windowId);
  await call(`window.__seen = null;
    addEventListener('mousemove', (e) => { window.__seen = [e.clientX, e.clientY]; }, true);
    return true;`);
  const seenAt = async (x, y) => {
    await call('window.__seen = null; return true');
    await desktop.x('xdotool', ['mousemove', String(x), String(y)]);
    return waitFor('the page to see the pointer', () => call('return window.__seen'), { timeout: 3000 });
  };
  const a = { x: g.x + 40, y: g.y + 120 };
  const b = { x: g.x + g.width - 40, y: g.y + g.height - 160 };
  const [ax, ay] = await seenAt(a.x, a.y);
  const [bx, by] = await seenAt(b.x, b.y);
  const scale = (b.x - a.x) / (bx - ax);
  const toScreen = (px, py) => ({
    x: Math.round(a.x + (px - ax) * scale),
    y: Math.round(a.y + (py - ay) * ((b.y - a.y) / (by - ay))),
  });
  return { scale, toScreen };
}

/** A real pointer drag: press at `from`, hold, then move to `to` in steps and release. */
async function pointerDrag(from, to, { holdMs = 0, steps = 12 } = {}) {
  await desktop.x('xdotool', ['mousemove', String(from.x), String(from.y)]);
  await sleep(150);
  await desktop.x('xdotool', ['mousedown', '1']);
  await sleep(holdMs || 60);
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    await desktop.x('xdotool', ['mousemove', String(x), String(y)]);
    await sleep(30);
  }
  await sleep(150);
  await desktop.x('xdotool', ['mouseup', '1']);
}

async function click(point) {
  await desktop.x('xdotool', ['mousemove', String(point.x), String(point.y)]);
  await sleep(100);
  await desktop.x('xdotool', ['click', '1']);
}

const centreOf = (rect, toScreen) => toScreen(rect.x + rect.width / 2, rect.y + rect.height / 2);

test(
  'inside the host: a card dragged across columns, a row reordered by its grip, a field saved',
  { skip },
  async () => {
    const { host, call, stop } = await launchDrivenHost(desktop, {
      driverLibrary,
      folder: work,
      name: 'task',
    });
    const shot = (name) => desktop.screenshot(join(shots, `task-${name}.png`)).catch(() => {});
    try {
      await waitFor('the sign-in page', async () => (await path(call)) === '/login', { timeout: 30_000 });
      await call(`document.querySelector('form').requestSubmit(); return true`);
      await waitFor('the landing page', async () => (await path(call)) === '/checkin', { timeout: 20_000 });
      if ((await call('return typeof window.__tesselTestDb')) !== 'function') {
        await call('reload');
        await waitFor(
          'the test hooks',
          async () =>
            (await call('return typeof window.__tesselTestDb', 2000).catch(() => '')) === 'function',
          { timeout: 30_000 },
        );
      }

      // Three tasks in the personal project's first column, through the local database.
      const { token } = await apiSignIn(backend.origin);
      const projectId = (await apiCall(backend.origin, token, '/projects')).items[0].id;
      const columns = await waitFor(
        'the project synced down',
        async () => {
          const rows = await sql(
            call,
            'SELECT id, name FROM BoardColumn WHERE projectId = ? ORDER BY sortOrder',
            [projectId],
          );
          return rows.length === 4 ? rows : null;
        },
        { timeout: SYNC_WAIT_MS },
      );
      const now = new Date().toISOString();
      for (const [i, title] of ['桌面一', '桌面二', '桌面三'].entries()) {
        await exec(
          call,
          `INSERT INTO Task (id, uuid, projectId, columnId, title, status, extras, sortOrder, archived, createdAt, updatedAt)
         VALUES (?, ?, ?, ?, ?, 'todo', '[]', ?, 0, ?, ?)`,
          [`desk-${i}`, `desk-${i}`, projectId, columns[0].id, title, i, now, now],
        );
      }
      const task = async (title) => (await sql(call, 'SELECT * FROM Task WHERE title = ?', [title]))[0];

      // The task tab, on the board.
      await call(
        `[...document.querySelectorAll('.adm-tab-bar-item')].find((t) => t.textContent.includes('任务')).click(); return true`,
      );
      await waitFor('the project view', () => rectOf(call, '.project-view'), { timeout: 30_000 });
      const boardTab = await rectOf(call, '.view-switch [role=tab]', '看板');
      const [windowId] = await desktop.visibleWindows('Tessel');
      assert.ok(windowId, 'the main window is shown');
      const { toScreen, scale } = await calibrate(call, windowId);
      assert.ok(scale > 0.5 && scale < 4, `page scale ${scale}`);
      await click(centreOf(boardTab, toScreen));
      await waitFor('the board', () => rectOf(call, '.task-card', '桌面一'), { timeout: 10_000 });

      // 桌面一 to the second column by a long press and a real drag.
      const card = await rectOf(call, '.task-card', '桌面一');
      const target = await rectOf(call, '.board-column', columns[1].name);
      await pointerDrag(
        centreOf(card, toScreen),
        toScreen(target.x + target.width / 2, card.y + card.height / 2 + 40),
        {
          holdMs: LONG_PRESS_HOLD_MS,
        },
      );
      await waitFor('the card moved', async () => (await task('桌面一')).columnId === columns[1].id, {
        timeout: 10_000,
      });
      await waitFor(
        'the move toast',
        async () => (await bodyText(call)).includes(`已移入 ${columns[1].name}`),
        {
          timeout: 5000,
        },
      );
      await shot('board');

      // The list: 桌面三 by its grip onto the upper half of 桌面二, so before it.
      await click(centreOf(await rectOf(call, '.view-switch [role=tab]', '列表'), toScreen));
      await waitFor('the list', () => rectOf(call, '.task-row', '桌面三'), { timeout: 10_000 });
      const grip = await call(`
      const row = [...document.querySelectorAll('.task-row')].find((r) => r.textContent.includes('桌面三'));
      const r = row.querySelector('.task-row-grip').getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };`);
      const above = await rectOf(call, '.task-row', '桌面二');
      await pointerDrag(centreOf(grip, toScreen), toScreen(grip.x + grip.width / 2 + 30, above.y + 4));
      await waitFor(
        'the new order',
        async () => (await task('桌面三')).sortOrder < (await task('桌面二')).sortOrder,
        { timeout: 10_000 },
      );
      const order = await call(
        `return [...document.querySelectorAll('.task-row-title')].map((t) => t.textContent).filter((t) => t.startsWith('桌面'))`,
      );
      assert.deepEqual(order.slice(0, 2), ['桌面三', '桌面二'], `list order ${order}`);

      // The detail by a click on the row, the status changed and saved.
      await click(centreOf(await rectOf(call, '.task-row-title', '桌面二'), toScreen));
      await waitFor('the detail', () => rectOf(call, '.task-detail .detail-title', '桌面二'), {
        timeout: 10_000,
      });
      await sleep(500); // the sheet slides in
      await click(centreOf(await rectOf(call, '.detail-switch-option', '执行中'), toScreen));
      await waitFor('the status chosen', () => rectOf(call, '.detail-switch-option.active', '执行中'), {
        timeout: 5000,
      });
      await shot('detail');
      await click(centreOf(await rectOf(call, '.detail-save', '保存'), toScreen));
      await waitFor('the saved status', async () => (await task('桌面二')).status === 'doing', {
        timeout: 10_000,
      });
      await waitFor('the save toast', async () => (await bodyText(call)).includes('已保存'), {
        timeout: 5000,
      });

      // Every change reaches the backend.
      await waitFor(
        'the changes uploaded',
        async () => (await sql(call, 'SELECT COUNT(*) AS n FROM ps_crud'))[0].n === 0,
        { timeout: SYNC_WAIT_MS },
      );
      assert.doesNotMatch(host.output, /\[powersync\]/);
    } catch (error) {
      await shot('failed');
      const lines = host.output.split('\n').filter((line) => !line.startsWith('[driver]'));
      throw new Error(
        `${error instanceof Error ? error.message : error}\nthe host said:\n${lines.slice(-40).join('\n')}`,
        { cause: error },
      );
    } finally {
      await stop();
    }
  },
);
