// The stand-in backend under load, in one run: held sync streams, dribbled
// headers, kept-alive latency, concurrent readers beside a heavy user,
// static files against Debian's nginx, a flood of wrong sign-ins.
//
//   node bench/backend/run.mjs [--streams 5000] [--dribblers 1000] [--seconds 5]
//     [--only kept-alive,readers,static,sign-in,dribblers,streams]
//
// Needs build/backend/tessel-backend (or TESSEL_BACKEND_BIN), ui/dist-web,
// and /usr/sbin/nginx for the static comparison (skipped without it). Client
// connections come from several 127.0.0.x addresses so the server's
// per-address connection limit holds. Loopback only.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import Database from 'better-sqlite3';
import { REPO, devSettings, freePort } from '../../e2e/browser/harness.js';

const option = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? Number(process.argv[index + 1]) || fallback : fallback;
};
const STREAMS = option('streams', 5000);
const DRIBBLERS = option('dribblers', 1000);
const SECONDS = option('seconds', 5);
// --only readers,static: run just these scenarios.
const onlyIndex = process.argv.indexOf('--only');
const ONLY = onlyIndex > 0 ? new Set(process.argv[onlyIndex + 1].split(',')) : null;
const wanted = (name) => !ONLY || ONLY.has(name);
const STREAMS_PER_USER = 16; // the server's default per-user limit
const PER_ADDRESS = 400; // below the server's 512 per client address

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
};
const ms = (value) => `${value.toFixed(2)} ms`;
let addressCounter = 0;
// A fresh source address for every PER_ADDRESS connections.
const nextAddress = () => {
  const n = Math.floor(addressCounter++ / PER_ADDRESS);
  return `127.0.${1 + Math.floor(n / 250)}.${2 + (n % 250)}`;
};

function connect(port, localAddress = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ port, host: '127.0.0.1', localAddress });
    socket.setNoDelay(true);
    socket.once('connect', () => resolve(socket));
    socket.once('error', reject);
  });
}

// One kept-alive connection sending requests one after another.
class Connection {
  constructor(socket, port, localAddress) {
    this.port = port;
    this.localAddress = localAddress;
    this.attach(socket);
  }
  attach(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.waiting = null;
    this.closing = false;
    socket.on('data', (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.tryFinish();
    });
    socket.on('error', () => {});
    socket.on('close', () => this.waiting?.reject(new Error('closed')));
  }
  static async open(port, localAddress) {
    return new Connection(await connect(port, localAddress), port, localAddress);
  }
  tryFinish() {
    if (!this.waiting) return;
    const headEnd = this.buffer.indexOf('\r\n\r\n');
    if (headEnd < 0) return;
    const head = this.buffer.subarray(0, headEnd).toString();
    const length = Number(/content-length: *(\d+)/i.exec(head)?.[1] ?? 0);
    if (this.buffer.length < headEnd + 4 + length) return;
    const body = this.buffer.subarray(headEnd + 4, headEnd + 4 + length);
    this.buffer = this.buffer.subarray(headEnd + 4 + length);
    const { resolve } = this.waiting;
    this.waiting = null;
    resolve({ status: Number(head.slice(9, 12)), head, body });
  }
  // The server closes a connection after 1,000 requests: open a new one.
  async send(method, target, options) {
    if (this.socket.destroyed || this.closing) {
      this.socket.destroy();
      this.attach(await connect(this.port, this.localAddress));
    }
    const answer = await this.request(method, target, options);
    if (/\r\nconnection: close/i.test(answer.head)) this.closing = true;
    return answer;
  }
  request(method, target, { headers = {}, body = '' } = {}) {
    const lines = [`${method} ${target} HTTP/1.1`, 'Host: 127.0.0.1'];
    for (const [name, value] of Object.entries(headers)) lines.push(`${name}: ${value}`);
    if (body) lines.push('Content-Type: application/json', `Content-Length: ${Buffer.byteLength(body)}`);
    const started = performance.now();
    return new Promise((resolve, reject) => {
      this.waiting = {
        resolve: (answer) => resolve({ ...answer, ms: performance.now() - started }),
        reject,
      };
      this.socket.write(`${lines.join('\r\n')}\r\n\r\n${body}`);
    });
  }
  close() {
    this.socket.destroy();
  }
}

// Latencies of `target` on `connections` kept-alive connections for `seconds`.
async function latencies(port, target, { seconds = SECONDS, connections = 1, headers = {} } = {}) {
  const times = [];
  const deadline = performance.now() + seconds * 1000;
  await Promise.all(
    Array.from({ length: connections }, async () => {
      const connection = await Connection.open(port, nextAddress());
      while (performance.now() < deadline) {
        const answer = await connection.send('GET', target, { headers });
        if (answer.status !== 200) throw new Error(`${target}: ${answer.status} ${answer.body}`);
        times.push(answer.ms);
      }
      connection.close();
    }),
  );
  return {
    count: times.length,
    p50: percentile(times, 50),
    p99: percentile(times, 99),
    rate: times.length / seconds,
  };
}

// CPU time in ms (user + system) from a /proc stat line.
function statCpuMs(text) {
  const fields = text.slice(text.lastIndexOf(') ') + 2).split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100; // utime, stime in ticks of 1/100 s
}

// CPU time the process has used, in ms, in total and by thread name (the
// server names its connection, worker and heavy-client threads).
function cpuMs(pid) {
  const byThread = {};
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      const text = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
      const name = text.slice(text.indexOf('(') + 1, text.lastIndexOf(')'));
      byThread[name] = (byThread[name] ?? 0) + statCpuMs(text);
    } catch {
      // the thread ended meanwhile
    }
  }
  return { total: statCpuMs(readFileSync(`/proc/${pid}/stat`, 'utf8')), byThread };
}

// `work`'s result with the server's CPU time per answered request, in ms,
// in total and by thread name, and the load generator's own (load on the
// machine slows the rate, much less the CPU each request costs).
async function withServerCpu(pid, work) {
  const before = cpuMs(pid);
  const ownBefore = process.cpuUsage();
  const result = await work();
  const own = process.cpuUsage(ownBefore);
  const after = cpuMs(pid);
  const perThread = Object.entries(after.byThread).map(([name, used]) => [
    name,
    (used - (before.byThread[name] ?? 0)) / result.count,
  ]);
  return {
    ...result,
    cpuPerRequest: (after.total - before.total) / result.count,
    cpuByThread: perThread.filter(([, used]) => used > 0).sort((a, b) => b[1] - a[1]),
    generatorCpuPerRequest: (own.user + own.system) / 1000 / result.count,
  };
}

const cpuLine = (measured) =>
  `server CPU ${(measured.cpuPerRequest * 1000).toFixed(0)} µs per request (` +
  measured.cpuByThread.map(([name, used]) => `${name} ${(used * 1000).toFixed(0)}`).join(', ') +
  `), the load generator's ${(measured.generatorCpuPerRequest * 1000).toFixed(0)} µs`;

function rssKb(pid) {
  return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}

async function startBackend(dataDir) {
  const port = await freePort();
  const settings = devSettings();
  const child = spawn(
    path.resolve(REPO, process.env.TESSEL_BACKEND_BIN ?? 'build/backend/tessel-backend'),
    ['--port', String(port), '--data', dataDir, '--ui', path.join(REPO, 'ui/dist-web')],
    {
      env: {
        ...process.env,
        TESSEL_DEFAULT_EMAIL: settings.TESSEL_DEFAULT_EMAIL,
        TESSEL_DEFAULT_PASSWORD: settings.TESSEL_DEFAULT_PASSWORD,
      },
      stdio: ['ignore', 'ignore', 'inherit'],
    },
  );
  for (let i = 0; i < 200; i++) {
    try {
      const connection = await Connection.open(port);
      await connection.request('GET', '/api/health');
      connection.close();
      return { port, child };
    } catch {
      await sleep(100);
    }
  }
  throw new Error('the backend did not start');
}

async function api(port, method, target, token, body) {
  const connection = await Connection.open(port, nextAddress());
  try {
    const answer = await connection.request(method, target, {
      headers: token ? { Authorization: `Bearer ${token}` } : {},
      body: body === undefined ? '' : JSON.stringify(body),
    });
    if (answer.status >= 300) throw new Error(`${method} ${target}: ${answer.status} ${answer.body}`);
    return JSON.parse(answer.body.toString() || 'null');
  } finally {
    connection.close();
  }
}

// Accounts sharing the default account's password hash.
function addAccounts(dataDir, count, prefix) {
  const db = new Database(path.join(dataDir, 'tessel.db'));
  db.pragma('busy_timeout = 5000');
  const insert = db.prepare(
    `INSERT INTO users (id, name, email, avatar, password_hash, created_at)
     SELECT lower(hex(randomblob(16))), ?, ?, NULL, password_hash, created_at FROM users WHERE email = ? COLLATE NOCASE`,
  );
  db.transaction(() => {
    for (let i = 0; i < count; i++)
      insert.run(`${prefix} ${i}`, `${prefix}${i}@bench.test`, devSettings().TESSEL_DEFAULT_EMAIL);
  })();
  db.close();
  return Array.from({ length: count }, (_, i) => `${prefix}${i}@bench.test`);
}

async function inBatches(items, size, work) {
  const results = [];
  for (let i = 0; i < items.length; i += size)
    results.push(...(await Promise.all(items.slice(i, i + size).map(work))));
  return results;
}

const signIn = (port, email) =>
  api(port, 'POST', '/api/auth/login', null, {
    email,
    password: devSettings().TESSEL_DEFAULT_PASSWORD,
    remember: true,
  }).then((answer) => answer.token);

// A sync stream held open after its first complete checkpoint.
async function openStream(port, syncToken, clientId) {
  const socket = await connect(port, nextAddress());
  const body = JSON.stringify({ client_id: clientId, buckets: [] });
  socket.write(
    `POST /sync/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Token ${syncToken}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`,
  );
  await new Promise((resolve, reject) => {
    let seen = '';
    const onData = (chunk) => {
      seen += chunk;
      if (seen.includes('checkpoint_complete')) {
        socket.off('data', onData);
        resolve();
      }
    };
    socket.on('data', onData);
    socket.once('close', () => reject(new Error(`stream closed: ${seen.slice(0, 200)}`)));
  });
  socket.on('error', () => {});
  return socket;
}

const report = [];
const note = (line) => {
  console.log(`[bench] ${line}`);
  report.push(line);
};

async function keptAlive(port) {
  const connection = await Connection.open(port);
  const times = [];
  for (let i = 0; i < 3000; i++) times.push((await connection.send('GET', '/api/health')).ms);
  connection.close();
  note(
    `kept-alive /api/health, 3000 in a row: p50 ${ms(percentile(times, 50))}, p99 ${ms(percentile(times, 99))} (target p50 ≤ 1 ms; was 44 ms)`,
  );
}

async function idleStreams(port, pid, dataDir) {
  const users = Math.ceil(STREAMS / STREAMS_PER_USER);
  const emails = addAccounts(dataDir, users, 'stream');
  const tokens = await inBatches(emails, 8, (email) => signIn(port, email));
  const syncTokens = await inBatches(
    tokens,
    16,
    async (token) => (await api(port, 'POST', '/api/powersync/token', token, {})).token,
  );
  const before = rssKb(pid);
  const sockets = [];
  const started = performance.now();
  for (let i = 0; i < STREAMS; i += 50) {
    sockets.push(
      ...(await Promise.all(
        Array.from({ length: Math.min(50, STREAMS - i) }, (_, j) =>
          openStream(port, syncTokens[Math.floor((i + j) / STREAMS_PER_USER)], `device-${i + j}`),
        ),
      )),
    );
  }
  const opened = (performance.now() - started) / 1000;
  await sleep(1000);
  const after = rssKb(pid);
  const health = await latencies(port, '/api/health');
  const alive = sockets.filter((socket) => !socket.destroyed).length;
  note(
    `${STREAMS} idle sync streams (${users} users) opened in ${opened.toFixed(1)} s, ${alive} still open; ` +
      `memory ${(((after - before) * 1024) / STREAMS / 1024).toFixed(1)} KB per stream (target ≤ 64 KB); ` +
      `/api/health meanwhile p50 ${ms(health.p50)}, p99 ${ms(health.p99)} (target ≤ 10 ms)`,
  );
  for (const socket of sockets) socket.destroy();
  await sleep(1000);
}

async function dribblers(port) {
  const request = 'GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ';
  const sockets = await inBatches(Array.from({ length: DRIBBLERS }), 100, () => connect(port, nextAddress()));
  const openedAt = performance.now();
  const closedAfter = [];
  for (const socket of sockets) {
    socket.on('error', () => {});
    socket.once('close', () => closedAfter.push((performance.now() - openedAt) / 1000));
  }
  let byte = 0;
  const timer = setInterval(() => {
    for (const socket of sockets) if (!socket.destroyed) socket.write(request[byte % request.length]);
    byte++;
  }, 1000);
  const health = await latencies(port, '/api/health');
  await sleep(Math.max(0, 14000 - (performance.now() - openedAt)));
  clearInterval(timer);
  note(
    `${DRIBBLERS} connections dribbling a header byte a second: /api/health p50 ${ms(health.p50)}, p99 ${ms(health.p99)} ` +
      `(target ≤ 10 ms); ${closedAfter.length} cut off, median after ${percentile(closedAfter, 50)?.toFixed(1)} s ` +
      `(header time limit 10 s)`,
  );
  for (const socket of sockets) socket.destroy();
}

async function readers(port, pid, dataDir) {
  const token = await signIn(port, devSettings().TESSEL_DEFAULT_EMAIL);
  for (let i = 0; i < 20; i++) {
    const { item } = await api(port, 'POST', '/api/checkin/habits', token, {
      name: `习惯 ${i}`,
      period: 'day',
      target: 1,
    });
    if (i % 2 === 0) await api(port, 'POST', `/api/checkin/habits/${item.id}/check`, token, {});
  }
  const auth = { Authorization: `Bearer ${token}` };
  const alone = await withServerCpu(pid, () =>
    latencies(port, '/api/checkin/day', { connections: 32, headers: auth }),
  );
  note(
    `32 connections reading a 20-habit day: ${alone.rate.toFixed(0)} requests/s (${(alone.rate / 831).toFixed(1)}× the 831 before; target ≥ 5×), ` +
      `p50 ${ms(alone.p50)}, p99 ${ms(alone.p99)}; ${cpuLine(alone)}; ` +
      `load average ${os.loadavg()[0].toFixed(1)}`,
  );

  // A heavy user: 200 habits, 58,000 checks.
  const [heavyEmail] = addAccounts(dataDir, 1, 'heavy');
  const heavyToken = await signIn(port, heavyEmail);
  const db = new Database(path.join(dataDir, 'tessel.db'));
  db.pragma('busy_timeout = 5000');
  const heavyId = db.prepare('SELECT id FROM users WHERE email = ?').pluck().get(heavyEmail);
  db.transaction(() => {
    const habit = db.prepare(
      "INSERT INTO checkin_habits (user_id, name, period, target, color, sort_order, created_at, updated_at) VALUES (?, ?, 'day', 1, '#1677ff', ?, 0, 0)",
    );
    const check = db.prepare('INSERT INTO checkin_checks (habit_id, day, created_at) VALUES (?, ?, 0)');
    for (let h = 0; h < 200; h++) {
      const id = habit.run(heavyId, `重 ${h}`, h).lastInsertRowid;
      for (let d = 0; d < 290; d++)
        check.run(id, new Date(Date.UTC(2025, 0, 1 + d)).toISOString().slice(0, 10));
    }
  })();
  db.close();
  let heavyRunning = true;
  const heavyTimes = [];
  const heavy = (async () => {
    const connection = await Connection.open(port, nextAddress());
    while (heavyRunning)
      heavyTimes.push(
        (
          await connection.send('GET', '/api/checkin/day', {
            headers: { Authorization: `Bearer ${heavyToken}` },
          })
        ).ms,
      );
    connection.close();
  })();
  const beside = await withServerCpu(pid, () =>
    latencies(port, '/api/checkin/day', { connections: 32, headers: auth }),
  );
  heavyRunning = false;
  await heavy;
  note(
    `the same beside a heavy user (200 habits, 58,000 checks; their day takes p50 ${ms(percentile(heavyTimes, 50))}): ` +
      `${beside.rate.toFixed(0)} requests/s, other user's p50 ${ms(beside.p50)}, p99 ${ms(beside.p99)} (target ≤ 20 ms); ` +
      `${cpuLine(beside)} (the heavy user's included); ` +
      `load average ${os.loadavg()[0].toFixed(1)}`,
  );
  return token;
}

function largestAsset() {
  const folder = path.join(REPO, 'ui/dist-web/assets');
  return readdirSync(folder)
    .map((name) => ({ name, size: statSync(path.join(folder, name)).size }))
    .sort((a, b) => b.size - a.size)[0];
}

async function throughput(port, target, seconds = SECONDS) {
  let bytes = 0;
  const deadline = performance.now() + seconds * 1000;
  await Promise.all(
    Array.from({ length: 8 }, async () => {
      const connection = await Connection.open(port, nextAddress());
      while (performance.now() < deadline) bytes += (await connection.send('GET', target)).body.length;
      connection.close();
    }),
  );
  return bytes / seconds / 1024 / 1024;
}

async function staticFiles(port) {
  const asset = largestAsset();
  const target = `/assets/${asset.name}`;
  const ours = await throughput(port, target);
  if (!existsSync('/usr/sbin/nginx')) {
    note(
      `static ${asset.name} (${(asset.size / 1024).toFixed(0)} KB), 8 connections: ${ours.toFixed(0)} MB/s; nginx not installed, no comparison`,
    );
    return;
  }
  const folder = mkdtempSync(path.join(os.tmpdir(), 'tessel-bench-nginx-'));
  const nginxPort = await freePort();
  writeFileSync(
    path.join(folder, 'nginx.conf'),
    `worker_processes auto; daemon off; pid ${folder}/nginx.pid; error_log ${folder}/error.log;
events { worker_connections 1024; }
http { access_log off; sendfile on; tcp_nopush on; keepalive_requests 100000;
  server { listen 127.0.0.1:${nginxPort}; root ${path.join(REPO, 'ui/dist-web')}; } }`,
  );
  const nginx = spawn('/usr/sbin/nginx', ['-c', path.join(folder, 'nginx.conf'), '-p', folder], {
    stdio: 'inherit',
  });
  try {
    for (let i = 0; i < 50; i++) {
      try {
        (await Connection.open(nginxPort)).close();
        break;
      } catch {
        await sleep(100);
      }
    }
    const reference = await throughput(nginxPort, target);
    note(
      `static ${asset.name} (${(asset.size / 1024).toFixed(0)} KB), 8 kept-alive connections: ${ours.toFixed(0)} MB/s against nginx ` +
        `${reference.toFixed(0)} MB/s = ${(ours / reference).toFixed(2)}× (target ≥ 0.7×)`,
    );
  } finally {
    nginx.kill('SIGTERM');
    await new Promise((resolve) => nginx.once('exit', resolve));
    rmSync(folder, { recursive: true, force: true });
  }
}

async function signInFlood(port, token) {
  let flooding = true;
  let attempts = 0;
  const flood = Promise.all(
    Array.from({ length: 150 }, async (_, i) => {
      // Each from its own address, within the per-address failure limit, so
      // every attempt really hashes.
      const connection = await Connection.open(port, `127.0.200.${1 + i}`);
      for (let n = 0; flooding && n < 19; n++) {
        await connection.send('POST', '/api/auth/login', {
          body: JSON.stringify({ email: `nobody${i}-${n}@bench.test`, password: 'wrong' }),
        });
        attempts++;
      }
      connection.close();
    }),
  );
  const health = await latencies(port, '/api/health', { seconds: 3 });
  const day = await latencies(port, '/api/checkin/day', {
    seconds: 3,
    headers: { Authorization: `Bearer ${token}` },
  });
  flooding = false;
  await flood;
  note(
    `150 clients signing in with wrong passwords (${attempts} attempts): /api/health p99 ${ms(health.p99)}, ` +
      `a signed-in day read p99 ${ms(day.p99)} (target ≤ 50 ms)`,
  );
}

const dataDir = mkdtempSync(path.join(os.tmpdir(), 'tessel-bench-backend-'));
const { port, child } = await startBackend(dataDir);
try {
  if (wanted('kept-alive')) await keptAlive(port);
  const token = wanted('readers') || wanted('sign-in') ? await readers(port, child.pid, dataDir) : null;
  if (wanted('static')) await staticFiles(port);
  if (wanted('sign-in')) await signInFlood(port, token);
  if (wanted('dribblers')) await dribblers(port);
  if (wanted('streams')) await idleStreams(port, child.pid, dataDir);
} finally {
  child.kill('SIGTERM');
  await new Promise((resolve) => child.once('exit', resolve));
  rmSync(dataDir, { recursive: true, force: true });
}
console.log(`\n${report.join('\n')}`);
