// Start-up and memory of the Tessel host against the floor of its web stack
// (bare_webview.c: one GTK window with one WebKit view set up like the
// host's, showing a one-line page) and against Debian's Chromium showing the
// same bundle in an app window, all in one run under one Xvfb. Run by hand:
//
//   node bench/startup/run.mjs [--runs 5] [--tasks 2000] [--hidden 60]
//   node bench/startup/run.mjs --quick     # one run, 5 s hidden: does it work?
//   node bench/startup/run.mjs --first-only  # scenario 1 alone (no backend)
//   node bench/startup/run.mjs --first-only --programs tessel,floor,floorPage
//   node bench/startup/run.mjs --drop-hidden # scenario 3 with the web process
//                                  # ended while hidden (see marks.c)
//
// 1. First start, signed out: launch → the first frame that shows the
//    screen's content (marks.js, run at the start of every program's
//    document, logs "[bench] screen" when the frame shows the word "Tessel":
//    the sign-in screen's title, the floor's page, React's page), PSS 3 s
//    later (the pointer resting off the window: the sign-in screen loads
//    the interface only once the user reaches it, so the host's PSS is read
//    again 3 s after the pointer entered its window), and launch →
//    navigation (the document's start: the program's own start, before any
//    of its page's work). Every program is timed by the same script in the same way. The
//    floor's window also shows the app's page from the static server
//    ("floor + page"): what the page costs
//    on this web stack without the host; the same page without its scripts
//    ("floor + static screen": the sign-in screen's markup and style sheet
//    alone, what the first frame needs at the least); and a page of React
//    alone rendering one element ("floor + React", react-floor/): what the UI
//    stack costs before the app adds anything.
// 2. Signed in: a stored session, the backend up on 127.0.0.1:3001 (where the
//    host's bundle looks for it), the local database holding `tasks` tasks:
//    launch → the first frame showing the day's habits (marks.js), PSS once
//    idle 3 s later. The landing screen does not open the local database (the
//    sync store loads on first need), so it is not connected then. The
//    floor's first frame of scenario 1 against Chromium's time here is what
//    no app on this web stack can beat.
// 3. Hidden in the tray: the main window of scenario 2 closed (it hides),
//    PSS after `hidden` seconds, then the tray icon clicked → the first frame
//    after the page is visible again.
//
// PSS is summed over the process and all its descendants. The programs
// alternate within every run, so drift of the machine's load hits all alike,
// and each run starts with the next program, so none always follows the same
// one; the figures are medians over the runs. The GTK programs (the host and
// the floor's window) all carry the same instrument, marks.c.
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
// Scenario 1's programs, e.g. --programs tessel,floor,floorPage for short
// loops while changing one of them; the scenarios 2 and 3 need all.
const allPrograms = ['tessel', 'chromium', 'floor', 'floorReact', 'floorStatic', 'floorPage'];
const programsIndex = process.argv.indexOf('--programs');
const programs = programsIndex > 0 ? process.argv[programsIndex + 1].split(',') : allPrograms;
if (programs.some((name) => !allPrograms.includes(name)))
  throw new Error(`--programs: one of ${allPrograms.join(', ')}`);
if (programsIndex > 0 && !firstOnly) throw new Error('--programs goes with --first-only');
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
// index.html, which carries marks.js at the start of its head (so does
// React's page). /static-screen/ is index.html without its scripts, the
// static sign-in screen shown as boot.js shows it on a signed-out start on
// Linux (with Linux's font stack).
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
  const markers = `<script>${readFileSync(marksScript, 'utf8')}</script>`;
  const marked = (file, body) =>
    file.endsWith('index.html') ? Buffer.from(body.toString().replace('<head>', `<head>${markers}`)) : body;
  const withoutScripts = (html) =>
    html
      .replace(/<script\b[^>]*>\s*<\/script>/g, '')
      .replace(/<link rel="modulepreload"[^>]*>/g, '')
      .replace('<html lang="zh-CN">', '<html lang="zh-CN" class="boot-signed-out fontconfig-fonts">');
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
      res.end(file.startsWith(reactFloor) && existsSync(file) ? marked(file, readFileSync(file)) : '');
      return;
    }
    if (path === '/static-screen/') {
      const page = withoutScripts(readFileSync(join(webBundle, 'index.html'), 'utf8'));
      res.writeHead(200, { 'content-type': types['.html'] });
      res.end(marked('index.html', page));
      return;
    }
    let file = join(webBundle, path);
    if (!file.startsWith(webBundle) || !existsSync(file) || path === '/')
      file = join(webBundle, 'index.html');
    const body = marked(file, readFileSync(file));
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

/**
 * Time from `t0` (epoch ms) to the wall clock a "[bench] <what> <ms>" line
 * carries; the number counts only once something follows it, so a line read
 * in halves is not taken for a shorter number.
 */
async function markAfter(output, what, t0, from = 0) {
  const match = await output.waitFor(new RegExp(`\\[bench\\] ${what} (\\d+)(?=\\D)`), { from });
  return Number(match[1]) - t0;
}

// Scenario 1 --------------------------------------------------------------

/** Where the pointer rests while a program starts: on no window, as after a start from a menu. */
const parkPointer = () => desktop.x('xdotool', ['mousemove', '0', String(SCREEN.height - 1)]);

// The sign-in screen loads the interface once the user reaches it: `used`
// names the window whose PSS is read again 3 s after the pointer entered it.
async function firstStart(start, used) {
  await parkPointer();
  const t0 = Date.now();
  const { child, output } = start();
  try {
    const navMs = await markAfter(output, 'navigation', t0);
    const ms = await markAfter(output, 'screen', t0);
    await sleep(SETTLE_MS);
    const kib = pssKiB(child.pid);
    if (!used) return { ms, navMs, kib };
    const [windowId] = await desktop.visibleWindows(used);
    const g = await desktop.geometry(windowId);
    await desktop.x('xdotool', [
      'mousemove',
      String(Math.round(g.x + g.width / 2)),
      String(Math.round(g.y + g.height / 2)),
    ]);
    await sleep(SETTLE_MS);
    return { ms, navMs, kib, usedKib: pssKiB(child.pid) };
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
    const navMs = await markAfter(output, 'navigation', t0);
    const ms = await markAfter(output, 'landing', t0);
    const liveMs = await markAfter(output, 'live', t0);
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
    await desktop.pointAtTrayIcon();
    await sleep(300);
    const from = output.length;
    const shownAt = Date.now();
    await desktop.x('xdotool', ['click', '1']);
    // A page loaded again shows the habits anew; a kept one is shown again.
    const showMs = await markAfter(output, dropHidden ? 'landing' : 'shown', shownAt, from);
    const mapMs = await markAfter(output, 'mapped', shownAt, from);
    return { ms, navMs, liveMs, kib, hiddenKib, showMs, mapMs };
  } finally {
    await killTree(child);
    await sleep(500);
  }
}

// Chromium showing `url` in an app window of the host's size, from `profile`.
function launchChromium(desktop, url, profile) {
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
}

async function signedInChromium(desktop, { url, template }) {
  const profile = scratch('chromium-bench-', template);
  const t0 = Date.now();
  const { child, output } = launchChromium(desktop, url, profile);
  try {
    const navMs = await markAfter(output, 'navigation', t0);
    const ms = await markAfter(output, 'landing', t0);
    const liveMs = await markAfter(output, 'live', t0);
    await sleep(SETTLE_MS);
    return { ms, navMs, liveMs, kib: pssKiB(child.pid) };
  } finally {
    await killTree(child);
    await sleep(500);
  }
}

// The run ------------------------------------------------------------------

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// `list` begun `by` places further on: run i begins with the next program.
const rotated = (list, by) => [...list.slice(by % list.length), ...list.slice(0, by % list.length)];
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
const SCREEN = { width: 1920, height: 1200 };
const desktop = await new Desktop().start({ ...SCREEN, trayHost: true });
const server = await staticServer(reactFloor);
const url = `http://127.0.0.1:${server.address().port}/`;
const results = {
  s1: Object.fromEntries(programs.map((name) => [name, []])),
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

  // With the host's instrument too (its page logs the same lines itself):
  // loading a GTK module and what it does in gtk_init cost the floor alike.
  const bareStart = (page) => () => {
    const data = scratch('bare-webview-bench-');
    const env = { ...desktop.env, GTK_MODULES: marks, TESSEL_BENCH_MARKS: marksScript };
    return launch('bare webview', bareWebview, page ? [data, page] : [data], env, data);
  };
  const firstStarts = {
    tessel: () => {
      const home = scratch('tessel-bench-');
      const env = hostEnv(desktop, home, { GTK_MODULES: marks, TESSEL_BENCH_MARKS: marksScript });
      return launch('tessel', hostBin, [], env, home);
    },
    chromium: () => {
      return launchChromium(desktop, url, scratch('chromium-bench-'));
    },
    floor: bareStart(),
    floorReact: bareStart(`${url}react-floor/`),
    floorStatic: bareStart(`${url}static-screen/`),
    floorPage: bareStart(`${url}login`),
  };
  for (let i = 0; i < runs; i++) {
    for (const name of rotated(programs, i))
      results.s1[name].push(await firstStart(firstStarts[name], name === 'tessel' ? 'Tessel' : undefined));
    const first = `[bench] run ${i + 1}: first start ${Object.keys(results.s1)
      .map(
        (n) =>
          `${n} ${results.s1[n].at(-1).ms} ms (navigation at ${results.s1[n].at(-1).navMs}) ${(results.s1[n].at(-1).kib / 1024).toFixed(1)} MiB`,
      )
      .join(', ')}`;
    if (firstOnly) {
      console.log(first);
      continue;
    }
    // Every other run starts with Chromium: a signed-in start of the host
    // (hidden and shown again) leaves the machine slower for the next start
    // for a while (Chromium's came ≈ 60 ms later after it than before it).
    const signedInStarts = [
      async () => results.s2.tessel.push(await signedInHost(desktop, { marks, template: hostTemplate })),
      async () =>
        results.s2.chromium.push(await signedInChromium(desktop, { url, template: chromiumTemplate })),
    ];
    for (const start of rotated(signedInStarts, i)) await start();
    const [t, c] = [results.s2.tessel.at(-1), results.s2.chromium.at(-1)];
    console.log(
      `${first}; ` +
        `signed in tessel ${t.ms} ms (navigation at ${t.navMs}, live ${t.liveMs}) ${(t.kib / 1024).toFixed(1)} MiB, ` +
        `chromium ${c.ms} ms (navigation at ${c.navMs}, live ${c.liveMs}) ${(c.kib / 1024).toFixed(1)} MiB; ` +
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
  Object.entries(results.s1).map(([n, l]) => [
    n,
    { ms: med(l, 'ms'), navMs: med(l, 'navMs'), kib: med(l, 'kib') },
  ]),
);
const s2 = Object.fromEntries(
  Object.entries(results.s2).map(([n, l]) => [
    n,
    { ms: med(l, 'ms'), navMs: med(l, 'navMs'), liveMs: med(l, 'liveMs'), kib: med(l, 'kib') },
  ]),
);
const hidden = med(results.s2.tessel, 'hiddenKib');
const show = med(results.s2.tessel, 'showMs');
const mapped = med(results.s2.tessel, 'mapMs');
const row = (name, cells) => console.log(`  ${name.padEnd(32)}${cells.map((c) => c.padEnd(34)).join('')}`);

console.log(
  `\nruns: ${runs}, medians; load average before ${loadBefore}, after ${load()}; ` +
    `web engine processes of other programs while sampling PSS: up to ${foreignSeen}` +
    (foreignSeen ? ' (they share library pages, so every PSS reads lower)' : ''),
);
console.log('\n1. First start, signed out');
row('', ['first frame with content', 'PSS 3 s later', 'launch → navigation']);
const labels = {
  floor: 'floor',
  floorReact: 'floor + React',
  floorStatic: 'floor + static screen',
  floorPage: 'floor + page',
  tessel: 'tessel',
  chromium: 'chromium',
};
for (const name of ['floor', 'floorReact', 'floorStatic', 'floorPage', 'tessel', 'chromium'])
  if (s1[name]) row(labels[name], [ms(s1[name].ms), mib(s1[name].kib), ms(s1[name].navMs)]);
const ratioRow = (a, b, targets = []) => {
  if (s1[a] && s1[b])
    row(`${labels[a]} / ${labels[b]}`, [
      ratio(s1[a].ms, s1[b].ms, targets[0]),
      ratio(s1[a].kib, s1[b].kib, targets[1]),
      ratio(s1[a].navMs, s1[b].navMs),
    ]);
};
ratioRow('tessel', 'floor', [1.1, 1.08]);
if (s1.tessel && s1.floor) {
  const usedKib = med(results.s1.tessel, 'usedKib');
  row('tessel, the screen used', ['', `${mib(usedKib)}, ${ratio(usedKib, s1.floor.kib)} × floor`]);
}
// The programs alternate within a run, so a run's own ratio is free of the
// machine's drift between runs; their spread says how far to trust the above.
const perRun = (a, b, key) => {
  const ratios = a.map((r, i) => r[key] / b[i][key]).sort((x, y) => x - y);
  return `per run ${ratios.map((r) => r.toFixed(2)).join(', ')} (median ${median(ratios).toFixed(2)})`;
};
if (s1.tessel && s1.floor) row('  time, run by run', [perRun(results.s1.tessel, results.s1.floor, 'ms')]);
ratioRow('tessel', 'chromium');
ratioRow('tessel', 'floorPage');
ratioRow('tessel', 'floorStatic');
ratioRow('floor', 'chromium');
ratioRow('floorReact', 'floor');
ratioRow('floorStatic', 'floor');
ratioRow('floorPage', 'floor');
if (firstOnly) process.exit(0);
console.log(`\n2. Signed in, ${taskCount} tasks in the local database`);
row('', ['launch → habits shown', 'PSS idle', 'launch → navigation', 'launch → live habits']);
for (const name of ['tessel', 'chromium'])
  row(name, [ms(s2[name].ms), mib(s2[name].kib), ms(s2[name].navMs), ms(s2[name].liveMs)]);
row('tessel / chromium', [
  ratio(s2.tessel.ms, s2.chromium.ms, 0.7),
  ratio(s2.tessel.kib, s2.chromium.kib, 0.6),
  ratio(s2.tessel.navMs, s2.chromium.navMs),
  ratio(s2.tessel.liveMs, s2.chromium.liveMs),
]);
row('  time, run by run', [perRun(results.s2.tessel, results.s2.chromium, 'ms')]);
// What no app on this web stack can beat: the floor's first frame of its
// one-line page (scenario 1, same run) against Chromium's habits.
row("floor's first frame / chromium", [
  ratio(s1.floor.ms, s2.chromium.ms),
  ratio(s1.floor.kib, s2.chromium.kib),
  ratio(s1.floor.navMs, s2.chromium.navMs),
]);
row('  time, run by run', [perRun(results.s1.floor, results.s2.chromium, 'ms')]);
console.log(
  `\n3. Hidden in the tray for ${hiddenSeconds} s (Tessel; Chromium --app has no tray)` +
    (dropHidden ? ', the web process ended while hidden' : ''),
);
row('', ['PSS hidden', 'tray click → next frame']);
row('tessel', [mib(hidden), `${ms(show)} (window mapped after ${ms(mapped)})`]);
row('hidden / signed in', [ratio(hidden, s2.tessel.kib, 0.75), `target ≤ 100 ms`]);
