// A throw-away X desktop for the host's desktop suites: Xvfb, a light
// window manager, a tray host, and helpers to start the real `tessel` and
// look at its windows with xdotool.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const repoRoot = resolve(new URL('../../..', import.meta.url).pathname);
export const hostBin = process.env.TESSEL_HOST_BIN ?? join(repoRoot, 'build/host/tessel');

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

function freeDisplayNumber() {
  for (let n = 90 + (process.pid % 50); n < 400; n++) {
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return n;
  }
  throw new Error('no free X display number');
}

export class Desktop {
  constructor() {
    this.children = [];
    this.home = mkdtempSync(join(tmpdir(), 'tessel-desktop-'));
  }

  async start({ width = 1920, height = 1200, trayHost = true } = {}) {
    const number = freeDisplayNumber();
    this.display = `:${number}`;
    this.spawnChild('Xvfb', [this.display, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp']);
    await waitFor('Xvfb', async () => (await this.x('xdpyinfo')).stdout.includes('dimensions'));
    this.spawnChild('openbox', []);
    if (trayHost) {
      this.spawnChild('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32']);
    }
    await sleep(500);
    return this;
  }

  get env() {
    const env = { ...process.env, DISPLAY: this.display };
    for (const [name, dir] of [
      ['XDG_CONFIG_HOME', 'config'],
      ['XDG_DATA_HOME', 'data'],
      ['XDG_CACHE_HOME', 'cache'],
      ['XDG_RUNTIME_DIR', 'runtime'],
    ]) {
      env[name] = join(this.home, dir);
      mkdirSync(env[name], { recursive: true, mode: 0o700 });
    }
    env.HOME = this.home;
    delete env.WAYLAND_DISPLAY;
    return env;
  }

  get settingsDir() {
    return join(this.home, 'config', 'com.tessel.app');
  }

  spawnChild(command, args, options = {}) {
    const child = spawn(command, args, { env: this.env, stdio: ['ignore', 'pipe', 'pipe'], ...options });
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

  async geometry(id) {
    const { stdout } = await this.x('xdotool', ['getwindowgeometry', '--shell', id]);
    const values = Object.fromEntries(stdout.trim().split('\n').map((l) => l.split('=')));
    return { x: +values.X, y: +values.Y, width: +values.WIDTH, height: +values.HEIGHT };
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
  }
}
