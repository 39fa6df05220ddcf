// Shared set-up of the sync suites: the stand-in backend on a free loopback
// port with its data folder at hand (so a suite can add accounts), and small
// HTTP helpers for the calls a device makes besides the sync stream.
import path from 'node:path';
import Database from 'better-sqlite3';
import { devSettings, startBackend } from './harness.js';

export { freePort, sleep, waitFor } from './harness.js';

/**
 * Starts the backend (without the web build unless `ui`), with a way to add
 * accounts to its data folder.
 * @param {{ ui?: boolean, port?: number, dataDir?: string, args?: string[] }} [options]
 */
export async function startSyncBackend(options = {}) {
  const backend = await startBackend({ ui: false, ...options });
  const settings = devSettings();
  return {
    ...backend,
    /**
     * Adds an account that signs in with the default account's password.
     * @param {string} name
     * @param {string} email
     */
    addAccount(name, email) {
      const db = new Database(path.join(backend.dataDir, 'tessel.db'));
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
