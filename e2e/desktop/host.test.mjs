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

/** @param {import('./lib/desktop.mjs').Child} [host] whose state a timeout reports */
async function mainWindow(host) {
  try {
    return await waitFor('the main window', async () => (await desktop.visibleWindows('Tessel'))[0]);
  } catch (error) {
    if (!host) throw error;
    const windows = await desktop.describeWindows('Tessel');
    throw new Error(
      `${error instanceof Error ? error.message : error}\nwindows:\n${windows}\n` +
        `host exit code ${host.exitCode}, signal ${host.signalCode}; host said:\n${host.output}`,
      { cause: error },
    );
  }
}

test('the default start opens a 323 × 574 window whose page is 405 CSS pixels wide', async () => {
  const host = desktop.launchHost();
  const id = await mainWindow(host);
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
  await mainWindow(host);

  const exitCode = await desktop.quitFromTray(host);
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
  await mainWindow(host);
});

test('a stored width of 1000 opens the window 620 × 1102', async () => {
  mkdirSync(desktop.settingsDir, { recursive: true });
  writeFileSync(join(desktop.settingsDir, 'shell-config.json'), '{"window_width": 1000}');
  const host = desktop.launchHost();
  const id = await mainWindow();
  await waitFor(
    'the restored size',
    async () => {
      const g = await desktop.geometry(id);
      return g.width === 620 && g.height === 1102;
    },
    { timeout: 5000 },
  ).catch(async () => assert.fail(`size ${JSON.stringify(await desktop.geometry(id))}`));
  assert.equal(host.exitCode, null);
});

test('an app route such as /task/list is answered with the application page', async () => {
  const driverLibrary = await buildPageDriver(work);
  const { call, stop } = await launchDrivenHost(desktop, { driverLibrary, folder: work, name: 'routes' });
  try {
    await waitFor('the main page', () => call('return location.href', 2000).catch(() => null), {
      timeout: 30_000,
    });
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
    await waitFor(
      'the app on the route',
      async () =>
        (await call(
          "return document.querySelector('.login-page form') !== null && location.pathname",
          2000,
        ).catch(() => false)) === '/login',
      { timeout: 20_000 },
    );
  } finally {
    await stop();
  }
});

test("the page's confirm and alert dialogs are the app's own, titled Tessel", async () => {
  const driverLibrary = await buildPageDriver(work);
  const { call, stop } = await launchDrivenHost(desktop, { driverLibrary, folder: work, name: 'dialogs' });
  try {
    await waitFor('the main page', () => call('return location.href', 2000).catch(() => null), {
      timeout: 30_000,
    });
    const [main] = await desktop.visibleWindows('Tessel');
    // The page waits in confirm() until the dialog is answered: ask, then
    // answer from outside as a user would.
    const answerWith = async (key) => {
      // Later than the driver's answer to this call: confirm() blocks the page.
      await call("setTimeout(() => { window.__answer = confirm('删除这个习惯？'); }, 500); return true");
      const dialog = await waitFor('the dialog', async () => {
        const ids = await desktop.visibleWindows('Tessel');
        return ids.find((id) => id !== main);
      });
      const { stdout: titles } = await desktop.x('wmctrl', ['-l']);
      assert.doesNotMatch(titles, /JavaScript/);
      if (process.env.TESSEL_E2E_SHOTS)
        await desktop.screenshot(`${process.env.TESSEL_E2E_SHOTS}/confirm-dialog.png`);
      await desktop.x('xdotool', ['windowactivate', '--sync', dialog]);
      await desktop.x('xdotool', ['key', key]);
      await waitFor(
        'the dialog to close',
        async () => !(await desktop.visibleWindows('Tessel')).includes(dialog),
      );
      return call('return window.__answer');
    };
    assert.equal(await answerWith('Escape'), false);
    assert.equal(await answerWith('Return'), true);
  } finally {
    await stop();
  }
});

test('starts with a tray host print no GTK warnings, and the tray icon carries its id as window class', async () => {
  // The warning came from the tray icon docking and showed in about one start
  // in three, so a few starts are made.
  for (let start = 1; start <= 3; start++) {
    const host = desktop.launchHost();
    await mainWindow();
    await waitFor('the page viewport line', async () => /\[shell\] viewport/.test(host.output), {
      timeout: 20000,
    });
    const icon = await desktop.trayIconId().catch(() => undefined);
    assert.ok(icon, `start ${start}: a shown window of class tessel-tray (the tray icon)`);
    const { stdout: cls } = await desktop.x('xprop', ['-id', icon, 'WM_CLASS']);
    assert.match(cls, /"tessel-tray", "tessel-tray"/);
    await sleep(500); // late X events of the icon's docking
    assert.doesNotMatch(
      host.output,
      /(Gtk|Gdk|GLib-GObject)-(CRITICAL|WARNING)/,
      `start ${start}:\n${host.output}`,
    );
    await desktop.stopHosts();
  }
});
