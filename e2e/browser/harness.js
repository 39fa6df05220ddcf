// Shared set-up of the browser suites: the real stand-in backend on a free
// loopback port with a fresh data folder, serving the web build of the UI,
// and Debian's Chromium driven by playwright-core (no browser download).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const REPO = fileURLToPath(new URL('../..', import.meta.url));
export const ARTIFACTS = path.join(REPO, 'e2e', 'artifacts', 'browser');
export const VIEWPORT = { width: 405, height: 720 };

const CHROMIUM = process.env.TESSEL_CHROMIUM ?? '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
const BACKEND_START_TIMEOUT_MS = 20_000;

/**
 * config/dev.env with the environment's values winning.
 * @returns {Record<string, string>}
 */
export function devSettings() {
  /** @type {Record<string, string>} */
  const settings = {};
  const text = readFileSync(path.join(REPO, 'config', 'dev.env'), 'utf8');
  for (const line of text.split(/\r?\n/)) {
    const match = /^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*?)\s*$/.exec(line);
    if (match) settings[match[1]] = process.env[match[1]] ?? match[2];
  }
  return settings;
}

/** @returns {Promise<number>} */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Polls until `check` returns a truthy value.
 * @template T
 * @param {string} what
 * @param {() => Promise<T> | T} check
 * @returns {Promise<T>}
 */
export async function waitFor(what, check, timeout = 15_000, interval = 100) {
  const until = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > until) throw new Error(`timed out waiting for ${what} (last: ${String(last)})`);
    await sleep(interval);
  }
}

/**
 * Starts the backend and resolves once it answers HTTP. `ui` (default on)
 * serves the web build beside the API; `port` fixes the port (default: a
 * free one); `dataDir` reuses a data folder, which is then left in place;
 * `uiDir` serves another web build than ui/dist-web; `args` are further
 * command-line flags (e.g. `--test-controls`).
 * @param {{ ui?: boolean, uiDir?: string, port?: number, dataDir?: string, args?: string[] }} [options]
 */
export async function startBackend(options = {}) {
  const binary = path.resolve(REPO, process.env.TESSEL_BACKEND_BIN ?? 'build/backend/tessel-backend');
  if (!existsSync(binary)) throw new Error(`backend binary ${binary} is missing: build tessel-backend first`);
  const settings = devSettings();
  const ownsData = !options.dataDir;
  const dataDir = options.dataDir ?? (await mkdtemp(path.join(os.tmpdir(), 'tessel-e2e-data-')));
  const port = options.port ?? (await freePort());
  const args = ['--port', String(port), '--data', dataDir, ...(options.args ?? [])];
  if (options.ui ?? true) {
    const uiDir = options.uiDir ?? path.join(REPO, 'ui', 'dist-web');
    if (!existsSync(path.join(uiDir, 'index.html')))
      throw new Error(`${uiDir} is missing: run npm run build:web`);
    args.push('--ui', uiDir);
  }
  const child = spawn(binary, args, {
    env: {
      ...process.env,
      TESSEL_DEFAULT_EMAIL: settings.TESSEL_DEFAULT_EMAIL,
      TESSEL_DEFAULT_PASSWORD: settings.TESSEL_DEFAULT_PASSWORD,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const running = () => child.exitCode === null && child.signalCode === null;

  /** Stops the process; `keepData` leaves the data folder for a restart. */
  const stop = async ({ keepData = false } = {}) => {
    if (running()) {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    if (ownsData && !keepData) await rm(dataDir, { recursive: true, force: true });
  };

  const origin = `http://127.0.0.1:${port}`;
  await waitFor(
    `the backend on ${origin}`,
    async () => {
      if (!running()) throw new Error('backend exited during start-up');
      await fetch(`${origin}/api/health`, { signal: AbortSignal.timeout(1000) });
      return true;
    },
    BACKEND_START_TIMEOUT_MS,
  ).catch(async (error) => {
    await stop();
    throw new Error(`${error.message}\nthe backend said:\n${output}`, { cause: error });
  });
  return { origin, port, dataDir, stop, output: () => output };
}

/**
 * Runs a test body in a fresh context and closes it, failing on page errors.
 * @param {import('playwright-core').Browser} browser
 * @param {(page: import('playwright-core').Page) => Promise<void>} body
 */
export async function withPage(browser, body) {
  const { context, page, errors } = await newPage(browser);
  try {
    await body(page);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}

/** Debian's Chromium; Playwright gives every launch a fresh profile folder. */
export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
}

/**
 * A fresh context at the phone-sized viewport, with page errors collected.
 * @param {import('playwright-core').Browser} browser
 */
export async function newPage(browser) {
  const context = await browser.newContext({ viewport: VIEWPORT, locale: 'zh-CN' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  return { context, page, errors };
}

/**
 * Signs in through the sign-in screen with the pre-filled default account.
 * @param {import('playwright-core').Page} page
 */
export async function signInWithDefaults(page, origin) {
  await page.goto(`${origin}/login`);
  await page.getByRole('button', { name: '登录' }).click();
  await page.waitForURL(`${origin}/checkin`);
}

/**
 * Signs in as `email` on the sign-in screen shown. Moves the pointer over it
 * first (index.html's static copy loads the interface only once it is used)
 * and waits for the interface to take it over: typing while it takes over can
 * be lost (seen under load: the form was never sent).
 */
export async function signInAs(page, origin, email, password) {
  await page.getByText('登录后继续').hover();
  await page.locator('#boot').waitFor({ state: 'detached' });
  await page.getByPlaceholder('请输入邮箱').fill(email);
  await page.getByPlaceholder('请输入密码').fill(password);
  await page.getByRole('button', { name: '登录' }).click();
  await page.waitForURL(`${origin}/checkin`);
}

/** The page's local storage as a plain object. */
export function storageOf(page) {
  return page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
}

export async function screenshot(page, name) {
  await mkdir(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, `${name}.png`);
  await page.screenshot({ path: file });
  return file;
}
