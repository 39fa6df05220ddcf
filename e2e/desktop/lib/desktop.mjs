// A throw-away X desktop for the host's desktop suites: Xvfb, a light
// window manager, a tray host, and helpers to start the real `tessel` and
// look at its windows with xdotool.
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { test } from 'node:test';
import { mkdtempSync, rmSync, mkdirSync, existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

/**
 * A started program with what it printed so far and its end.
 * @typedef {import('node:child_process').ChildProcessByStdio<null, import('node:stream').Readable, import('node:stream').Readable> & {
 *   output: string,
 *   exited: Promise<{ code: number | null, signal: NodeJS.Signals | null }>,
 *   isHost?: boolean,
 * }} Child
 */
export const repoRoot = resolve(new URL('../../..', import.meta.url).pathname);
export const hostBin = process.env.TESSEL_HOST_BIN ?? join(repoRoot, 'build/host/tessel');

/**
 * Why a suite cannot run here (a text), or false. A developer's machine may
 * lack a prerequisite and the suite skips; under CI=true the same gap is a
 * failure, since CI must install or make everything a suite needs.
 * @param {string | false} reason
 */
export function prerequisiteSkip(reason) {
  if (reason && process.env.CI === 'true') {
    test('this suite has what it needs', () => assert.fail(`missing prerequisite under CI: ${reason}`));
  }
  return reason;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, check, { timeout = 15000, interval = 100 } = {}) {
  const until = Date.now() + timeout;
  let last;
  while (Date.now() < until) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// A lock whose server has ended is free: Xvfb takes such a display over.
function heldByLiveServer(lockFile) {
  let pid;
  try {
    pid = Number(readFileSync(lockFile, 'utf8').trim());
  } catch {
    return false;
  }
  if (!Number.isInteger(pid) || pid <= 0) return true;
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return /** @type {NodeJS.ErrnoException} */ (e).code === 'EPERM';
  }
}

function freeDisplayNumber() {
  for (let n = 90 + (process.pid % 50); n < 400; n++) {
    const lock = `/tmp/.X${n}-lock`;
    if (existsSync(lock) ? !heldByLiveServer(lock) : !existsSync(`/tmp/.X11-unix/X${n}`)) return n;
  }
  throw new Error('no free X display number');
}

export class Desktop {
  constructor() {
    this.children = [];
    this.home = mkdtempSync(join(tmpdir(), 'tessel-desktop-'));
  }

  async start({ width = 1920, height = 1200, trayHost = true, compositor = false } = {}) {
    const number = freeDisplayNumber();
    this.display = `:${number}`;
    this.spawnChild('Xvfb', [this.display, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp']);
    await waitFor('Xvfb', async () => (await this.x('xdpyinfo')).stdout.includes('dimensions'));
    this.spawnChild('openbox', []);
    // Transparent windows (the dock ball) need a compositing manager.
    if (compositor) this.spawnChild('xcompmgr', []);
    if (trayHost) {
      this.spawnChild('trayer', [
        '--edge',
        'top',
        '--align',
        'right',
        '--widthtype',
        'request',
        '--height',
        '32',
      ]);
    }
    await sleep(500);
    return this;
  }

  get env() {
    /** @type {NodeJS.ProcessEnv} */
    const env = { ...process.env, DISPLAY: this.display };
    for (const [name, dir] of [
      ['XDG_CONFIG_HOME', 'config'],
      ['XDG_DATA_HOME', 'data'],
      ['XDG_CACHE_HOME', 'cache'],
      ['XDG_RUNTIME_DIR', 'runtime'],
    ]) {
      const path = join(this.home, dir);
      env[name] = path;
      mkdirSync(path, { recursive: true, mode: 0o700 });
    }
    env.HOME = this.home;
    delete env.WAYLAND_DISPLAY;
    return env;
  }

  get settingsDir() {
    return join(this.home, 'config', 'com.tessel.app');
  }

  /** @returns {Child} */
  spawnChild(command, args, options = {}) {
    const child = /** @type {Child} */ (
      spawn(command, args, { env: this.env, stdio: ['ignore', 'pipe', 'pipe'], ...options })
    );
    child.output = '';
    child.stdout.on('data', (d) => (child.output += d));
    child.stderr.on('data', (d) => (child.output += d));
    child.exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal })));
    this.children.push(child);
    return child;
  }

  x(command, args = []) {
    return run(command, args, { env: this.env, timeout: 10000 });
  }

  launchHost(args = []) {
    const host = this.spawnChild(hostBin, args);
    host.isHost = true;
    return host;
  }

  // Ends every host still running, so one test's failure cannot leave an
  // instance behind that takes the next test's start over.
  async stopHosts() {
    const running = this.children.filter((c) => c.isHost && c.exitCode === null && c.signalCode === null);
    for (const host of running) host.kill('SIGKILL');
    await Promise.all(running.map((h) => h.exited));
  }

  // Shown top-level windows titled `name`. The tray icon's window carries
  // the same title, so anything icon-sized is left out.
  async visibleWindows(name) {
    let ids;
    try {
      const { stdout } = await this.x('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`]);
      ids = stdout.split('\n').filter(Boolean);
    } catch {
      return []; // xdotool exits 1 when nothing matches
    }
    const windows = [];
    for (const id of ids) {
      const g = await this.geometry(id).catch(() => null);
      if (g && g.width > 64 && g.height > 64) windows.push(id);
    }
    return windows;
  }

  /**
   * What a failed wait on a window should say: every window of that name,
   * shown or not, with its map state and place.
   * @param {string} name
   */
  async describeWindows(name) {
    let ids;
    try {
      ids = (await this.x('xdotool', ['search', '--name', `^${name}$`])).stdout.split('\n').filter(Boolean);
    } catch {
      return `no window named ${name}`;
    }
    const lines = [];
    for (const id of ids) {
      const info = await this.x('xwininfo', ['-id', id]).catch((e) => ({ stdout: String(e) }));
      const field = (label) => info.stdout.match(new RegExp(`${label}:\\s*(.*)`))?.[1] ?? '?';
      lines.push(
        `${id}: ${field('Map State')} at ${field('Absolute upper-left X')},${field('Absolute upper-left Y')} ` +
          `${field('Width')}x${field('Height')}`,
      );
    }
    return lines.join('\n');
  }

  async geometry(id) {
    const { stdout } = await this.x('xdotool', ['getwindowgeometry', '--shell', id]);
    const values = Object.fromEntries(
      stdout
        .trim()
        .split('\n')
        .map((l) => l.split('=')),
    );
    return { x: +values.X, y: +values.Y, width: +values.WIDTH, height: +values.HEIGHT };
  }

  /**
   * The X window of the host's tray icon as docked in the tray host; waits
   * for it: the tray host docks it a moment after the host made it.
   */
  async trayIconId() {
    const [id] = await waitFor('the docked tray icon', async () => {
      const { stdout } = await this.x('xdotool', ['search', '--onlyvisible', '--classname', '^tessel-tray$']);
      const ids = stdout.split('\n').filter(Boolean);
      return ids.length > 0 ? ids : null;
    });
    return id;
  }

  /** The host's docked tray icon as a window geometry. */
  async trayIcon() {
    return this.geometry(await this.trayIconId());
  }

  /** Moves the pointer onto the host's tray icon. */
  async pointAtTrayIcon() {
    const icon = await this.trayIcon();
    await this.x('xdotool', [
      'mousemove',
      String(Math.round(icon.x + icon.width / 2)),
      String(Math.round(icon.y + icon.height / 2)),
    ]);
  }

  // Quits the host through its tray menu as a user would; resolves with the
  // exit code, or 'still running'.
  async quitFromTray(host) {
    // The menu is driven through X like a user would; a click that X delivers
    // while GTK is still setting up the menu's grab can be lost, so a lost
    // attempt is retried (the assertion is on the exit code, not on timing).
    for (let attempt = 1; attempt <= 3; attempt++) {
      await this.x('xdotool', ['key', 'Escape']);
      await this.pointAtTrayIcon();
      await this.x('xdotool', ['click', '3']);
      await sleep(700);
      if (process.env.TESSEL_E2E_SHOTS)
        await this.screenshot(`${process.env.TESSEL_E2E_SHOTS}/tray-menu-${attempt}.png`);
      // The menu is the popup of the host's four items: "退出" is its last row.
      const menu = await waitFor('the tray menu', async () => {
        const { stdout } = await this.x('xdotool', ['search', '--onlyvisible', '--pid', String(host.pid)]);
        for (const id of stdout.split('\n').filter(Boolean)) {
          const g = await this.geometry(id);
          if (g.height >= 80 && g.height <= 200 && g.width < 300) return g;
        }
        return null;
      }).catch(() => null);
      if (menu) {
        await this.x('xdotool', [
          'mousemove',
          String(menu.x + menu.width / 2),
          String(menu.y + menu.height - 16),
        ]);
        await sleep(300);
        await this.x('xdotool', ['click', '1']);
      }
      const { code } = await Promise.race([host.exited, sleep(4000).then(() => ({ code: 'still running' }))]);
      if (code !== 'still running') return code;
    }
    return 'still running';
  }

  /** The colour at a screen point as [red, green, blue], 0–255. */
  async pixel(x, y) {
    const { stdout } = await this.x('import', [
      '-window',
      'root',
      '-crop',
      `1x1+${x}+${y}`,
      '-depth',
      '8',
      'txt:-',
    ]);
    const match = /\((\d+),(\d+),(\d+)/.exec(stdout.split('\n')[1] ?? '');
    if (!match) throw new Error(`no pixel in ${stdout}`);
    return [Number(match[1]), Number(match[2]), Number(match[3])];
  }

  async screenshot(file) {
    await this.x('import', ['-window', 'root', file]);
  }

  async stop() {
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    await Promise.all(this.children.map((c) => c.exited));
    rmSync(this.home, { recursive: true, force: true });
    // Xvfb ended by SIGKILL leaves its lock and socket behind.
    const number = this.display?.slice(1);
    if (number) {
      rmSync(`/tmp/.X${number}-lock`, { force: true });
      rmSync(`/tmp/.X11-unix/X${number}`, { force: true });
    }
  }
}
