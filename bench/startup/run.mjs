// Start-up and memory of the Tessel host against the floor of its web stack
// (bare_webview.c: one GTK window with one WebKit view set up like the
// host's, showing a one-line page) and against Debian's Chromium showing the
// same bundle in an app window, all in one run under one Xvfb. Run by hand:
//
//   node bench/startup/run.mjs [--runs 5] [--tasks 2000] [--hidden 60]
//   node bench/startup/run.mjs --quick     # one run, 5 s hidden: does it work?
//   node bench/startup/run.mjs --first-only  # scenario 1 alone (no backend)
//   node bench/startup/run.mjs --drop-hidden # scenario 3 with the web process
//                                  # ended while hidden (see marks.c)
//
// 1. First start, signed out: launch → first paint of the sign-in screen
//    (the host's page says "[shell] viewport …" in its first frame after the
//    main module ran; Chromium's page gets a script logging "[bench] painted"
//    in its first frame), PSS 3 s later. The floor's window also shows the
//    app's page from the static server ("floor + page"): what the page costs
//    on this web stack without the host; and a page of React alone rendering
//    one element ("floor + React", react-floor/): what the UI stack costs
//    before the app adds anything.
// 2. Signed in: a stored session, the backend up on 127.0.0.1:3001 (where the
//    host's bundle looks for it), the local database holding `tasks` tasks:
//    launch → the first frame showing the day's habits (marks.js), PSS once
//    idle 3 s later. The landing screen does not open the local database (the
//    sync store loads on first need), so it is not connected then.
// 3. Hidden in the tray: the main window of scenario 2 closed (it hides),
//    PSS after `hidden` seconds, then the tray icon clicked → the first frame
//    after the page is visible again.
//
// PSS is summed over the process and all its descendants. The programs
// alternate within every run, so drift of the machine's load hits all alike;
// the figures are medians over the runs.
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { Desktop, repoRoot, hostBin, sleep } from '../../e2e/desktop/lib/desktop.mjs';
import { foreignWebProcesses, killTree, pssKiB as treePssKiB, watchOutput } from './processes.mjs';
import { makeChromiumProfile, makeHostProfile, startSeededBackend } from './signedIn.mjs';

const option = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? Number(process.argv[index + 1]) || fallback : fallback;
};
const quick = process.argv.includes('--quick');
const runs = quick ? 1 : option('runs', 5);
const taskCount = option('tasks', 2000);
const hiddenSeconds = quick ? 5 : option('hidden', 60);
const firstOnly = process.argv.includes('--first-only');
const dropHidden = process.argv.includes('--drop-hidden');
const SETTLE_MS = 3000;

let foreignSeen = 0;
function pssKiB(pid) {
  foreignSeen = Math.max(foreignSeen, foreignWebProcesses(pid));
  return treePssKiB(pid);
}

const webBundle = join(repoRoot, 'ui/dist');
const chromiumBin = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';
const marksScript = join(repoRoot, 'bench/startup/marks.js');
const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Serves the built bundle like the host does: any route without a file gets
// index.html, which carries the paint marker and marks.js at its end.
function staticServer(reactFloor) {
  const types = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.css': 'text/css',
    '.wasm': 'application/wasm',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.json': 'application/json',
  };
  const markers =
    '<script type="module">requestAnimationFrame(() => console.info("[bench] painted"))</script>' +
    `<script>${readFileSync(marksScript, 'utf8')}</script>`;
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(
      /^(\.\.[/\\])+/,
      '',
    );
    if (path.startsWith('/react-floor/')) {
      const file = join(reactFloor, path.slice('/react-floor/'.length) || 'index.html');
      res.writeHead(file.startsWith(reactFloor) && existsSync(file) ? 200 : 404, {
        'content-type': types[extname(file)] ?? 'application/octet-stream',
      });
      res.end(file.startsWith(reactFloor) && existsSync(file) ? readFileSync(file) : '');
      return;
    }
    let file = join(webBundle, path);
    if (!file.startsWith(webBundle) || !existsSync(file) || path === '/')
      file = join(webBundle, 'index.html');
    let body = readFileSync(file);
    if (file.endsWith('index.html'))
      body = Buffer.from(body.toString().replace('</body>', `${markers}</body>`));
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Built here with gcc, like the desktop suites' page driver.
function buildC(source, output, extra = []) {
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], {
    encoding: 'utf8',
  });
  execFileSync('gcc', [
    '-O2',
    '-Wall',
    '-Wextra',
    '-Werror',
    ...extra,
    '-o',
    output,
    join(repoRoot, 'bench/startup', source),
    ...flags.trim().split(/\s+/),
  ]);
  return output;
}

/** A fresh folder for one launch, removed when `child` exits. */
function scratch(prefix, from) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  if (from) cpSync(from, folder, { recursive: true });
  return folder;
}

function hostEnv(desktop, home, extra = {}) {
  return {
    ...desktop.env,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: home,
    ...extra,
  };
}

function launch(label, command, args, env, folder) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.on('exit', () => rmSync(folder, { recursive: true, force: true }));
  return { child, output: watchOutput(child, label) };
}

/** Time from `t0` (epoch ms) to the wall clock a "[bench] <what> <ms>" line carries. */
async function markAfter(output, what, t0, from = 0) {
  const match = await output.waitFor(new RegExp(`\\[bench\\] ${what} (\\d+)`), { from });
  return Number(match[1]) - t0;
}

// Scenario 1 --------------------------------------------------------------

async function firstStart(label, start, marker) {
  const t0 = performance.now();
  const { child, output } = start();
  try {
    await output.waitFor(marker);
    const ms = performance.now() - t0;
    await sleep(SETTLE_MS);
    return { ms, kib: pssKiB(child.pid) };
  } finally {
    await killTree(child);
    await sleep(500);
  }
}

// Scenarios 2 and 3 -------------------------------------------------------

async function signedInHost(desktop, { marks, template }) {
  const home = scratch('tessel-bench-', template);
  const t0 = Date.now();
  const { child, output } = launch(
    'tessel',
    hostBin,
    [],
    hostEnv(desktop, home, {
      GTK_MODULES: marks,
      TESSEL_BENCH_MARKS: marksScript,
      TESSEL_BENCH_DROP_HIDDEN: dropHidden ? '1' : '0',
    }),
    home,
  );
  try {
    const ms = await markAfter(output, 'landing', t0);
    await sleep(SETTLE_MS);
    const kib = pssKiB(child.pid);

    // Closing the window hides it in the tray.
    const [windowId] = await desktop.visibleWindows('Tessel');
    if (!windowId) throw new Error('the main window is not shown');
    await desktop.x('wmctrl', ['-i', '-c', `0x${Number(windowId).toString(16)}`]);
    const until = Date.now() + 5000;
    while ((await desktop.visibleWindows('Tessel')).length && Date.now() < until) await sleep(100);
    if ((await desktop.visibleWindows('Tessel')).length)
      throw new Error('closing did not hide the main window');
    await sleep(hiddenSeconds * 1000);
    const hiddenKib = pssKiB(child.pid);

    // Shown again from the tray icon.
    const icon = await desktop.trayIcon();
    await desktop.x('xdotool', [
      'mousemove',
      String(icon.x + icon.width - 12),
      String(icon.y + icon.height / 2),
    ]);
    await sleep(300);
    const from = output.length;
    const shownAt = Date.now();
    await desktop.x('xdotool', ['click', '1']);
    // A page loaded again shows the habits anew; a kept one is shown again.
    const showMs = await markAfter(output, dropHidden ? 'landing' : 'shown', shownAt, from);
    const mapMs = await markAfter(output, 'mapped', shownAt, from);
    return { ms, kib, hiddenKib, showMs, mapMs };
  } finally {
    await killTree(child);
    await sleep(500);
  }
}

async function signedInChromium(desktop, { url, template }) {
  const profile = scratch('chromium-bench-', template);
  const t0 = Date.now();
  const { child, output } = launch(
    'chromium',
    chromiumBin,
    [
      `--app=${url}`,
      `--user-data-dir=${profile}`,
      ...chromiumArgs,
      '--enable-logging=stderr',
      '--v=0',
      '--window-size=323,574',
    ],
    desktop.env,
    profile,
  );
  try {
    const ms = await markAfter(output, 'landing', t0);
    await sleep(SETTLE_MS);
    return { ms, kib: pssKiB(child.pid) };
  } finally {
    await killTree(child);
    await sleep(500);
  }
}

// The run ------------------------------------------------------------------

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () =>
  loadavg()
    .map((v) => v.toFixed(2))
    .join(' ');
const loadBefore = load();

const work = mkdtempSync(join(tmpdir(), 'tessel-bench-tools-'));
const reactFloor = join(work, 'react-floor');
execFileSync(
  'npx',
  [
    'vite',
    'build',
    join(repoRoot, 'bench/startup/react-floor'),
    '--outDir',
    reactFloor,
    '--emptyOutDir',
    '--base',
    '/react-floor/',
    '--logLevel',
    'warn',
  ],
  { cwd: repoRoot, stdio: 'inherit' },
);
const desktop = await new Desktop().start({ trayHost: true });
const server = await staticServer(reactFloor);
const url = `http://127.0.0.1:${server.address().port}/`;
const results = {
  s1: { tessel: [], chromium: [], floor: [], floorReact: [], floorPage: [] },
  s2: { tessel: [], chromium: [] },
};
let backend;
try {
  const bareWebview = buildC('bare_webview.c', join(work, 'bare_webview'));
  const marks = buildC('marks.c', join(work, 'marks.so'), ['-shared', '-fPIC']);

  const hostTemplate = join(work, 'host-profile');
  const chromiumTemplate = join(work, 'chromium-profile');
  if (!firstOnly) {
    backend = await startSeededBackend(taskCount);
    await makeHostProfile(desktop, { work, taskCount, template: hostTemplate });
    await makeChromiumProfile({ chromiumBin, url, taskCount, profile: chromiumTemplate, args: chromiumArgs });
    console.log(`[bench] profiles ready: signed in, ${taskCount} tasks in each local database`);
  }

  for (let i = 0; i < runs; i++) {
    results.s1.tessel.push(
      await firstStart(
        'tessel',
        () => {
          const home = scratch('tessel-bench-');
          return launch('tessel', hostBin, [], hostEnv(desktop, home), home);
        },
        /\[shell\] viewport/,
      ),
    );
    results.s1.chromium.push(
      await firstStart(
        'chromium',
        () => {
          const profile = scratch('chromium-bench-');
          return launch(
            'chromium',
            chromiumBin,
            [
              `--app=${url}`,
              `--user-data-dir=${profile}`,
              ...chromiumArgs,
              '--enable-logging=stderr',
              '--v=0',
              '--window-size=323,574',
            ],
            desktop.env,
            profile,
          );
        },
        /\[bench\] painted/,
      ),
    );
    results.s1.floor.push(
      await firstStart(
        'bare webview',
        () => {
          const data = scratch('bare-webview-bench-');
          return launch('bare webview', bareWebview, [data], desktop.env, data);
        },
        /\[bench\] painted/,
      ),
    );
    results.s1.floorReact.push(
      await firstStart(
        'bare webview',
        () => {
          const data = scratch('bare-webview-bench-');
          return launch('bare webview', bareWebview, [data, `${url}react-floor/`], desktop.env, data);
        },
        /\[bench\] painted/,
      ),
    );
    results.s1.floorPage.push(
      await firstStart(
        'bare webview',
        () => {
          const data = scratch('bare-webview-bench-');
          return launch('bare webview', bareWebview, [data, `${url}login`], desktop.env, data);
        },
        /\[bench\] painted/,
      ),
    );
    const first = `[bench] run ${i + 1}: first start ${[
      'tessel',
      'chromium',
      'floor',
      'floorReact',
      'floorPage',
    ]
      .map(
        (n) =>
          `${n} ${results.s1[n].at(-1).ms.toFixed(0)} ms ${(results.s1[n].at(-1).kib / 1024).toFixed(1)} MiB`,
      )
      .join(', ')}`;
    if (firstOnly) {
      console.log(first);
      continue;
    }
    results.s2.tessel.push(await signedInHost(desktop, { marks, template: hostTemplate }));
    results.s2.chromium.push(await signedInChromium(desktop, { url, template: chromiumTemplate }));
    const [t, c] = [results.s2.tessel.at(-1), results.s2.chromium.at(-1)];
    console.log(
      `${first}; ` +
        `signed in tessel ${t.ms} ms ${(t.kib / 1024).toFixed(1)} MiB, chromium ${c.ms} ms ${(c.kib / 1024).toFixed(1)} MiB; ` +
        `hidden ${(t.hiddenKib / 1024).toFixed(1)} MiB, shown in ${t.showMs} ms (mapped after ${t.mapMs} ms)`,
    );
  }
} finally {
  server.close();
  await desktop.stop();
  await backend?.stop();
  rmSync(work, { recursive: true, force: true });
}

// The report ---------------------------------------------------------------

const med = (list, key) => median(list.map((r) => r[key]));
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
const ms = (v) => `${v.toFixed(0)} ms`;
const ratio = (a, b, target) => `${(a / b).toFixed(2)}${target ? ` (target ≤ ${target.toFixed(2)})` : ''}`;
const s1 = Object.fromEntries(
  Object.entries(results.s1).map(([n, l]) => [n, { ms: med(l, 'ms'), kib: med(l, 'kib') }]),
);
const s2 = Object.fromEntries(
  Object.entries(results.s2).map(([n, l]) => [n, { ms: med(l, 'ms'), kib: med(l, 'kib') }]),
);
const hidden = med(results.s2.tessel, 'hiddenKib');
const show = med(results.s2.tessel, 'showMs');
const mapped = med(results.s2.tessel, 'mapMs');
const row = (name, cells) => console.log(`  ${name.padEnd(24)}${cells.map((c) => c.padEnd(34)).join('')}`);

console.log(
  `\nruns: ${runs}, medians; load average before ${loadBefore}, after ${load()}; ` +
    `web engine processes of other programs while sampling PSS: up to ${foreignSeen}` +
    (foreignSeen ? ' (they share library pages, so every PSS reads lower)' : ''),
);
console.log('\n1. First start, signed out');
row('', ['first paint', 'PSS 3 s later']);
for (const [name, key] of [
  ['floor', 'floor'],
  ['floor + React', 'floorReact'],
  ['floor + page', 'floorPage'],
  ['tessel', 'tessel'],
  ['chromium', 'chromium'],
])
  row(name, [ms(s1[key].ms), mib(s1[key].kib)]);
row('tessel / floor', [ratio(s1.tessel.ms, s1.floor.ms, 1.1), ratio(s1.tessel.kib, s1.floor.kib, 1.08)]);
row('tessel / chromium', [ratio(s1.tessel.ms, s1.chromium.ms), ratio(s1.tessel.kib, s1.chromium.kib)]);
row('floor / chromium', [ratio(s1.floor.ms, s1.chromium.ms), ratio(s1.floor.kib, s1.chromium.kib)]);
row('floor + React / floor', [ratio(s1.floorReact.ms, s1.floor.ms), ratio(s1.floorReact.kib, s1.floor.kib)]);
row('floor + page / floor', [ratio(s1.floorPage.ms, s1.floor.ms), ratio(s1.floorPage.kib, s1.floor.kib)]);
if (firstOnly) process.exit(0);
console.log(`\n2. Signed in, ${taskCount} tasks in the local database`);
row('', ['launch → habits shown', 'PSS idle']);
for (const name of ['tessel', 'chromium']) row(name, [ms(s2[name].ms), mib(s2[name].kib)]);
row('tessel / chromium', [
  ratio(s2.tessel.ms, s2.chromium.ms, 0.7),
  ratio(s2.tessel.kib, s2.chromium.kib, 0.6),
]);
console.log(
  `\n3. Hidden in the tray for ${hiddenSeconds} s (Tessel; Chromium --app has no tray)` +
    (dropHidden ? ', the web process ended while hidden' : ''),
);
row('', ['PSS hidden', 'tray click → next frame']);
row('tessel', [mib(hidden), `${ms(show)} (window mapped after ${ms(mapped)})`]);
row('hidden / signed in', [ratio(hidden, s2.tessel.kib, 0.75), `target ≤ 100 ms`]);
