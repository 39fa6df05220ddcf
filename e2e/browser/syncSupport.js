// Shared set-up of the sync suites: the stand-in backend on a free loopback
// port with its data folder at hand (so a suite can add accounts), and small
// HTTP helpers for the calls a device makes besides the sync stream.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import Database from 'better-sqlite3';
import { REPO, devSettings } from './harness.js';

const START_TIMEOUT_MS = 20_000;
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
 * Starts the backend. `ui` serves the web build beside the API; `port`
 * fixes the port (default: a free one); `dataDir` reuses a data folder.
 * @param {{ ui?: boolean, port?: number, dataDir?: string }} [options]
 */
export async function startSyncBackend(options = {}) {
  const binary = path.resolve(REPO, process.env.TESSEL_BACKEND_BIN ?? 'build/backend/tessel-backend');
  if (!existsSync(binary)) throw new Error(`backend binary ${binary} is missing: build tessel-backend first`);
  const settings = devSettings();
  const ownsData = !options.dataDir;
  const dataDir = options.dataDir ?? (await mkdtemp(path.join(os.tmpdir(), 'tessel-sync-data-')));
  const port = options.port ?? (await freePort());
  const args = ['--port', String(port), '--data', dataDir];
  if (options.ui) {
    const uiDir = path.join(REPO, 'ui', 'dist-web');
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
      if (!running()) throw new Error(`backend exited during start-up:\n${output}`);
      await fetch(`${origin}/api/health`, { signal: AbortSignal.timeout(1000) });
      return true;
    },
    START_TIMEOUT_MS,
  ).catch(async (error) => {
    await stop();
    throw error;
  });

  return {
    origin,
    port,
    dataDir,
    stop,
    output: () => output,
    /**
     * Adds an account that signs in with the default account's password.
     * @param {string} name
     * @param {string} email
     */
    addAccount(name, email) {
      const db = new Database(path.join(dataDir, 'tessel.db'));
      try {
        db.pragma('busy_timeout = 5000');
        db.prepare(
          `INSERT INTO users (id, name, email, avatar, password_hash, created_at)
           SELECT lower(hex(randomblob(16))), ?, ?, NULL, password_hash, created_at FROM users
           WHERE email = ? COLLATE NOCASE`,
        ).run(name, email, settings.TESSEL_DEFAULT_EMAIL);
      } finally {
        db.close();
      }
    },
  };
}

/**
 * Signs in through the API and returns the bearer token and the user.
 * @param {string} origin
 */
export async function apiSignIn(origin, email = devSettings().TESSEL_DEFAULT_EMAIL) {
  const response = await fetch(`${origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password: devSettings().TESSEL_DEFAULT_PASSWORD, remember: true }),
  });
  const body = await response.json();
  if (!response.ok) throw new Error(`sign-in failed: ${JSON.stringify(body)}`);
  return { token: /** @type {string} */ (body.token), userId: String(body.user.id) };
}

/**
 * A call of the backend API with a bearer token; resolves to the JSON answer.
 * @param {string} origin
 * @param {string} token
 * @param {string} path
 * @param {unknown} [body]
 */
export async function apiCall(origin, token, path, body) {
  const response = await fetch(`${origin}/api${path}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${path} failed (${response.status}): ${JSON.stringify(answer)}`);
  return answer;
}

/** A whole Task row as the device writes it; `fields` override. */
export function taskRow(projectId, columnId, title, fields = {}) {
  const now = new Date().toISOString();
  return {
    uuid: null,
    projectId,
    columnId,
    parentId: null,
    title,
    description: null,
    kind: null,
    markDate: null,
    status: 'todo',
    doneAt: null,
    assigneeId: null,
    creatorId: null,
    extras: '[]',
    sortOrder: 0,
    number: null,
    archived: 0,
    archivedAt: null,
    archiveSource: null,
    createdAt: now,
    updatedAt: now,
    ...fields,
  };
}
