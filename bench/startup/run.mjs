// Start-up to first paint and memory after load: the Tessel host showing its
// built-in bundle, against Debian's Chromium showing the same bundle in an app
// window, in one run under the same Xvfb. Prints the medians and the ratios.
//
//   node bench/startup/run.mjs [--runs 5]
//
// First paint is the first animation frame after the bundle's main module
// ran: the host's page says "[shell] viewport …" then; for Chromium the
// static server below appends a module script that logs "[bench] painted"
// in its first frame. Memory is the proportional set size (PSS) summed over
// the process and all its descendants, 3 s after that paint.
//
// A third program shows where the floor is: bare_webview.c, one GTK window
// with one WebKit view set up like the host's, showing a one-line page. No
// app on this web stack starts faster or smaller than it; its ratios to
// Chromium are printed too.
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname, normalize } from 'node:path';
import { Desktop, repoRoot, hostBin, sleep } from '../../e2e/desktop/lib/desktop.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 5;
const webBundle = join(repoRoot, 'ui/dist');
const chromiumBin = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';

function descendants(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  const all = [];
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    all.push(pid);
    stack.push(...(children.get(pid) ?? []));
  }
  return all;
}

function pssKiB(rootPid) {
  let total = 0;
  for (const pid of descendants(rootPid)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // gone, or not ours to read
    }
  }
  return total;
}

// Serves the built bundle like the host does: any route without a file gets
// index.html, which carries the paint marker at its end.
function staticServer() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
    '.svg': 'image/svg+xml', '.png': 'image/png', '.json': 'application/json' };
  const marker = '<script type="module">requestAnimationFrame(() => console.info("[bench] painted"))</script>';
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(webBundle, path);
    if (!file.startsWith(webBundle) || !existsSync(file) || path === '/') file = join(webBundle, 'index.html');
    let body = readFileSync(file);
    if (file.endsWith('index.html')) body = Buffer.from(body.toString().replace('</body>', `${marker}</body>`));
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function measure(desktop, start, marker) {
  const t0 = performance.now();
  const child = start();
  let output = '';
  const painted = new Promise((resolve, reject) => {
    const onData = (d) => {
      output += d;
      if (output.includes(marker)) resolve(performance.now() - t0);
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', () => reject(new Error(`exited before painting:\n${output.slice(-2000)}`)));
    setTimeout(() => reject(new Error(`no paint within 60 s:\n${output.slice(-2000)}`)), 60000);
  });
  const ms = await painted;
  await sleep(3000);
  const kib = pssKiB(child.pid);
  child.kill('SIGKILL');
  for (const pid of descendants(child.pid)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  await sleep(500);
  return { ms, kib };
}

// Built here with gcc, like the desktop suites' page driver.
function buildBareWebview(folder) {
  const binary = join(folder, 'bare_webview');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], { encoding: 'utf8' });
  execFileSync('gcc', ['-O2', '-Wall', '-Wextra', '-Werror', '-o', binary,
    join(repoRoot, 'bench/startup/bare_webview.c'), ...flags.trim().split(/\s+/)]);
  return binary;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const desktop = await new Desktop().start({ trayHost: false });
const server = await staticServer();
const url = `http://127.0.0.1:${server.address().port}/`;
const results = { tessel: [], chromium: [], bare: [] };
const tools = mkdtempSync(join(tmpdir(), 'tessel-bench-tools-'));
const bareWebview = buildBareWebview(tools);
try {
  for (let i = 0; i < runs; i++) {
    // Alternate, so drift of the machine's load hits both alike.
    results.tessel.push(await measure(desktop, () => {
      const home = mkdtempSync(join(tmpdir(), 'tessel-bench-'));
      const env = { ...desktop.env, XDG_CONFIG_HOME: join(home, 'c'), XDG_DATA_HOME: join(home, 'd'),
        XDG_CACHE_HOME: join(home, 'k'), XDG_RUNTIME_DIR: home };
      const child = spawn(hostBin, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
      child.on('exit', () => rmSync(home, { recursive: true, force: true }));
      return child;
    }, '[shell] viewport'));
    results.chromium.push(await measure(desktop, () => {
      const profile = mkdtempSync(join(tmpdir(), 'chromium-bench-'));
      const child = spawn(chromiumBin, [`--app=${url}`, `--user-data-dir=${profile}`, '--no-sandbox', '--disable-gpu',
        '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--enable-logging=stderr', '--v=0', '--window-size=323,574'],
        { env: desktop.env, stdio: ['ignore', 'pipe', 'pipe'] });
      child.on('exit', () => rmSync(profile, { recursive: true, force: true }));
      return child;
    }, '[bench] painted'));
    results.bare.push(await measure(desktop, () => {
      const data = mkdtempSync(join(tmpdir(), 'bare-webview-bench-'));
      const child = spawn(bareWebview, [data], { env: desktop.env, stdio: ['ignore', 'pipe', 'pipe'] });
      child.on('exit', () => rmSync(data, { recursive: true, force: true }));
      return child;
    }, '[bench] painted'));
  }
} finally {
  rmSync(tools, { recursive: true, force: true });
  server.close();
  await desktop.stop();
}

const summary = {};
for (const [name, list] of Object.entries(results)) {
  summary[name] = { startupMs: median(list.map((r) => r.ms)), pssMiB: median(list.map((r) => r.kib)) / 1024 };
}
console.log(`runs: ${runs}`);
for (const [name, s] of Object.entries(summary))
  console.log(`${name.padEnd(9)} start-up to first paint ${s.startupMs.toFixed(0)} ms, PSS after load ${s.pssMiB.toFixed(1)} MiB`);
const startupRatio = summary.tessel.startupMs / summary.chromium.startupMs;
const memoryRatio = summary.tessel.pssMiB / summary.chromium.pssMiB;
console.log(`ratio start-up ${startupRatio.toFixed(2)} (target ≤ 0.70), memory ${memoryRatio.toFixed(2)} (target ≤ 0.50)`);
console.log(`floor (bare WebKitGTK view / Chromium): start-up ${(summary.bare.startupMs / summary.chromium.startupMs).toFixed(2)}, ` +
  `memory ${(summary.bare.pssMiB / summary.chromium.pssMiB).toFixed(2)}`);
