// The real host under Xvfb with openbox and a tray host: window size and
// zoom, close to hide, single instance, start at log-on, stored width, quit
// from the tray, app routes answered with the application page.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Desktop, waitFor, sleep } from './lib/desktop.mjs';
import { buildPageDriver, launchDrivenHost } from './lib/drivenHost.mjs';

let desktop;
let work;
before(async () => {
  desktop = await new Desktop().start();
  work = mkdtempSync(join(tmpdir(), 'tessel-host-desktop-'));
});
after(async () => {
  await desktop?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});
afterEach(async () => {
  await desktop.stopHosts();
});

async function mainWindow() {
  return waitFor('the main window', async () => (await desktop.visibleWindows('Tessel'))[0]);
}

async function quitFromTray(host) {
  const trayIds = (await desktop.x('xdotool', ['search', '--class', 'trayer'])).stdout.split('\n').filter(Boolean);
  let icon;
  for (const id of trayIds) {
    const g = await desktop.geometry(id);
    if (g.width > 1 && g.height > 1) icon = g;
  }
  assert.ok(icon, 'tray host window found');
  // The menu is driven through X like a user would; a click that X delivers
  // while GTK is still setting up the menu's grab can be lost, so a lost
  // attempt is retried (the assertion is on the exit code, not on timing).
  for (let attempt = 1; attempt <= 3; attempt++) {
    await desktop.x('xdotool', ['key', 'Escape']);
    // The only icon sits at the tray's right end.
    await desktop.x('xdotool', ['mousemove', String(icon.x + icon.width - 12), String(icon.y + icon.height / 2)]);
    await desktop.x('xdotool', ['click', '3']);
    await sleep(700);
    if (process.env.TESSEL_E2E_SHOTS) await desktop.screenshot(`${process.env.TESSEL_E2E_SHOTS}/tray-menu-${attempt}.png`);
    // The menu is the popup of the host's four items: "退出" is its last row.
    const menu = await waitFor('the tray menu', async () => {
      const { stdout } = await desktop.x('xdotool', ['search', '--onlyvisible', '--pid', String(host.pid)]);
      for (const id of stdout.split('\n').filter(Boolean)) {
        const g = await desktop.geometry(id);
        if (g.height >= 80 && g.height <= 200 && g.width < 300) return g;
      }
      return null;
    }).catch(() => null);
    if (menu) {
      await desktop.x('xdotool', ['mousemove', String(menu.x + menu.width / 2), String(menu.y + menu.height - 16)]);
      await sleep(300);
      await desktop.x('xdotool', ['click', '1']);
    }
    const { code } = await Promise.race([host.exited, sleep(4000).then(() => ({ code: 'still running' }))]);
    if (code !== 'still running') return code;
  }
  return 'still running';
}

test('the default start opens a 323 × 574 window whose page is 405 CSS pixels wide', async () => {
  const host = desktop.launchHost();
  const id = await mainWindow();
  const g = await desktop.geometry(id);
  assert.deepEqual([g.width, g.height], [323, 574]);
  await waitFor('the page viewport line', async () => /\[shell\] viewport 405x/.test(host.output), {
    timeout: 20000,
  }).catch(() => assert.fail(`page did not report a 405 px viewport; host said:\n${host.output}`));

  // Closing by the frame hides the window; the process stays.
  await desktop.x('wmctrl', ['-i', '-c', id]);
  await waitFor('the window to hide', async () => (await desktop.visibleWindows('Tessel')).length === 0);
  await sleep(300);
  assert.equal(host.exitCode, null, 'host still runs after close');
  const settings = JSON.parse(readFileSync(join(desktop.settingsDir, 'shell-config.json'), 'utf8'));
  assert.equal(settings.window_width, 323);
  assert.equal(typeof settings.window.x, 'number');

  // A second start shows the running window and exits by itself.
  const second = desktop.launchHost();
  const { code } = await second.exited;
  assert.equal(code, 0);
  await mainWindow();

  const exitCode = await quitFromTray(host);
  assert.equal(exitCode, 0, `quit from the tray ends with 0; host said:\n${host.output}`);
  const after = readFileSync(join(desktop.settingsDir, 'shell-config.json'), 'utf8');
  assert.equal(JSON.parse(after).cfg_version, 2);
  assert.ok(!after.endsWith('\n'));
});

test('a start at log-on stays hidden until shown again', async () => {
  const host = desktop.launchHost(['--autostart']);
  await sleep(3000);
  assert.equal(host.exitCode, null);
  assert.equal((await desktop.visibleWindows('Tessel')).length, 0);
  const second = desktop.launchHost(['--autostart']);
  assert.equal((await second.exited).code, 0);
  await mainWindow();
});

test('a stored width of 1000 opens the window 620 × 1102', async () => {
  mkdirSync(desktop.settingsDir, { recursive: true });
  writeFileSync(join(desktop.settingsDir, 'shell-config.json'), '{"window_width": 1000}');
  const host = desktop.launchHost();
  const id = await mainWindow();
  await waitFor('the restored size', async () => {
    const g = await desktop.geometry(id);
    return g.width === 620 && g.height === 1102;
  }, { timeout: 5000 }).catch(async () => assert.fail(`size ${JSON.stringify(await desktop.geometry(id))}`));
  assert.equal(host.exitCode, null);
});

test('an app route such as /task/list is answered with the application page', async () => {
  const driverLibrary = await buildPageDriver(work);
  const { call, stop } = await launchDrivenHost(desktop, { driverLibrary, folder: work, name: 'routes' });
  try {
    await waitFor('the main page', () => call('return location.href', 2000).catch(() => null), { timeout: 30_000 });
    const answers = await call(`
      const read = async (path) => { const r = await fetch(path, { cache: 'no-store' });
        return { status: r.status, type: r.headers.get('content-type'), body: await r.text() }; };
      return { route: await read('/task/list'), slash: await read('/task/list/'), index: await read('/index.html') };`);
    assert.equal(answers.index.status, 200);
    assert.match(answers.index.body, /<div id="root">/);
    for (const route of [answers.route, answers.slash]) {
      assert.equal(route.status, 200);
      assert.match(route.type, /^text\/html/);
      assert.equal(route.body, answers.index.body);
    }
    // Opened directly, the route starts the app (signed out: the sign-in page).
    await call("location.assign('/task/list'); return true");
    await waitFor('the app on the route', async () =>
      (await call("return document.querySelector('#root')?.childElementCount > 0 && location.pathname", 2000)
        .catch(() => false)) === '/login', { timeout: 20_000 });
  } finally {
    await stop();
  }
});
