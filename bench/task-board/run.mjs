#!/usr/bin/env node
// Benchmark of the board and the list in Debian's Chromium, on the real
// project view and the real PowerSync database:
//   1. opening a project of 2,000 tasks × 3 sub-tasks: tap to board drawn,
//      and tap to list drawn, each against taskApi.list alone (target ≤ 2×);
//   2. a scripted long-press drag of a card across every column of a
//      500-card board, with auto-scroll at the right edge, and a row dragged
//      by its grip down a 2,000-task list into the bottom edge (auto-scroll)
//      and back: frame times (targets p95 ≤ 16.7 ms, none over 33 ms),
//      beside the frames of the same page left idle as long, which show what
//      the load alone costs.
//   node bench/task-board/run.mjs [--smoke] [--check] [--trace] [--profile] [--only=board|list] [--drag-only]
// --trace records a Chromium performance trace of one open and of each drag
// and prints where the main thread spent its time. --profile builds the page
// with React's profiling build and counts the view's commits during a drag.
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { build, preview } from 'vite';
import { VIEWPORT, launchBrowser, sleep } from '../../e2e/browser/harness.js';
import { printSummary, summariseTrace } from './traceSummary.mjs';

const args = new Set(process.argv.slice(2));
const smoke = args.has('--smoke');
const trace = args.has('--trace');
const profile = args.has('--profile');
const only = [...args].find((arg) => arg.startsWith('--only='))?.slice('--only='.length);
const views = only ? [only] : ['board', 'list'];
const dragOnly = args.has('--drag-only');
const TRACE_CATEGORIES = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'v8.execute',
  'blink',
  'toplevel',
];

/** Runs `body` with a performance trace of `page` recorded, then prints where the time went. */
async function traced(what, page, body) {
  if (!trace) return body();
  await browser.startTracing(page, { categories: TRACE_CATEGORIES });
  try {
    return await body();
  } finally {
    printSummary(what, summariseTrace(JSON.parse((await browser.stopTracing()).toString('utf8'))));
  }
}
const OPEN_TARGET = 2;
const P95_TARGET_MS = 16.7;
const MAX_TARGET_MS = 33;

const pageDir = fileURLToPath(new URL('./browser/', import.meta.url));
const outDir = await mkdtemp(path.join(os.tmpdir(), 'task-board-bench-'));

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

async function waitForPage(page, what) {
  await page.waitForFunction(() => window.benchResult || window.benchReady || window.benchError, null, {
    timeout: 540_000,
    polling: 250,
  });
  const error = await page.evaluate(() => window.benchError);
  if (error) throw new Error(`${what}: the page failed: ${error}`);
}

/** Long press on the first card, then across every column, holding at the right edge. */
async function scriptedDrag(page) {
  const board = await page.locator('.board').boundingBox();
  const first = await page.locator('.task-card').first().boundingBox();
  const y = first.y + first.height / 2;
  await page.mouse.move(first.x + first.width / 2, y);
  await page.mouse.down();
  await sleep(450);
  await page.evaluate(() => window.startFrames());
  // Across the visible columns, a pointer move per frame or so.
  for (let x = first.x + first.width / 2; x < board.x + board.width - 50; x += 4) {
    await page.mouse.move(x, y + Math.sin(x / 40) * 30);
  }
  // Into the right edge zone: the board scrolls by itself to its end.
  await page.mouse.move(board.x + board.width - 10, y, { steps: 4 });
  await sleep(1500);
  // Back across the columns that scrolled into view, then the left edge.
  for (let x = board.x + board.width - 50; x > board.x + 50; x -= 4) {
    await page.mouse.move(x, y + Math.cos(x / 40) * 30);
  }
  await page.mouse.move(board.x + 10, y, { steps: 4 });
  await sleep(1000);
  const frames = await page.evaluate(() => window.stopFrames());
  await page.mouse.up();
  return frames;
}

/** A row's grip pressed, down across the rows, held at the bottom edge, back up, held at the top. */
async function scriptedRowDrag(page) {
  const scroller = await page.locator('#scroller').boundingBox();
  const grip = await page.locator('.task-row-grip').first().boundingBox();
  const x = grip.x + grip.width / 2;
  const bottom = scroller.y + scroller.height;
  await page.mouse.move(x, grip.y + grip.height / 2);
  await page.mouse.down();
  await sleep(100);
  await page.evaluate(() => window.startFrames());
  for (let y = grip.y + grip.height / 2; y < bottom - 60; y += 3) await page.mouse.move(x, y);
  // Into the bottom edge zone: the list scrolls by itself and draws more rows.
  await page.mouse.move(x, bottom - 10, { steps: 4 });
  await sleep(1500);
  for (let y = bottom - 60; y > scroller.y + 60; y -= 3) await page.mouse.move(x, y);
  await page.mouse.move(x, scroller.y + 10, { steps: 4 });
  await sleep(1000);
  const frames = await page.evaluate(() => window.stopFrames());
  await page.mouse.up();
  return frames;
}

const frameFigures = (frames) =>
  `${frames.length} frames, median ${percentile(frames, 50).toFixed(1)} ms, p95 ${percentile(frames, 95).toFixed(1)} ms, max ${Math.max(...frames).toFixed(1)} ms, ${frames.filter((ms) => ms > MAX_TARGET_MS).length} over ${MAX_TARGET_MS} ms`;

/** Opening the project in the view, against taskApi.list alone; false when it misses the target. */
async function measureOpen(view) {
  const openPage = await browser.newPage({ viewport: VIEWPORT });
  await openPage.goto(`${url}?open&mode=${view}&tasks=${smoke ? 200 : 2000}&runs=${smoke ? 2 : 5}`);
  await waitForPage(openPage, `open ${view}`);
  const open = await openPage.evaluate(() => window.benchResult);
  if (trace) {
    const ms = await traced(`one more open of the ${view}`, openPage, () =>
      openPage.evaluate(() => window.openOnce()),
    );
    console.log(`  the traced open took ${ms.toFixed(0)} ms`);
  }
  await openPage.close();
  console.log(
    `open ${open.topLevel} tasks × 3 sub-tasks: ${view} drawn ${open.openMs.toFixed(1)} ms, taskApi.list ${open.listMs.toFixed(1)} ms, ratio ${open.ratio.toFixed(2)} (target ≤ ${OPEN_TARGET})`,
  );
  const runs = (values) => values.map((ms) => ms.toFixed(0)).join(' ');
  console.log(`  runs: open [${runs(open.open)}] ms, taskApi.list [${runs(open.list)}] ms`);
  return open.ratio <= OPEN_TARGET;
}

/** Collects the page's garbage, so no measurement pays for what setting up the page left. */
async function collectGarbage(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.detach();
}

let server;
let url;
let browser;
try {
  const config = {
    root: pageDir,
    configFile: false,
    logLevel: 'error',
    plugins: [react()],
    worker: { format: 'es' },
    build: { outDir, emptyOutDir: true, target: 'esnext' },
    // React's profiling build calls the Profiler's onRender in production.
    resolve: profile ? { alias: [{ find: /^react-dom\/client$/, replacement: 'react-dom/profiling' }] } : {},
  };
  await build(config);
  server = await preview({ ...config, preview: { host: '127.0.0.1', port: 0, strictPort: false } });
  url = server.resolvedUrls.local[0];
  browser = await launchBrowser();
  console.log(`task-board benchmark, Chromium ${await browser.version()}`);

  let failed = false;
  for (const view of views) {
    if (!dragOnly && !(await measureOpen(view))) failed = true;

    const tasks = view === 'list' ? (smoke ? 200 : 2000) : smoke ? 100 : 500;
    const dragPage = await browser.newPage({ viewport: VIEWPORT });
    await dragPage.goto(`${url}?drag&mode=${view}&tasks=${tasks}`);
    await waitForPage(dragPage, `drag ${view}`);
    await collectGarbage(dragPage);
    // The reference: the same page's frames while nothing happens, for as long
    // as a drag takes; what the machine's load alone costs in late frames.
    await dragPage.evaluate(() => window.startFrames());
    await sleep(smoke ? 1500 : 6000);
    const idle = await dragPage.evaluate(() => window.stopFrames());
    const drawnBefore = await dragPage.evaluate(() => window.drawnCount());
    const rendersBefore = await dragPage.evaluate(() => window.renderStats());
    await collectGarbage(dragPage);
    const frames = await traced(`the ${view} drag`, dragPage, () =>
      view === 'list' ? scriptedRowDrag(dragPage) : scriptedDrag(dragPage),
    );
    const rendersAfter = await dragPage.evaluate(() => window.renderStats());
    const drawnAfter = await dragPage.evaluate(() => window.drawnCount());
    const scrolled = await dragPage.evaluate(() =>
      Math.max(
        document.querySelector('.board')?.scrollLeft ?? 0,
        document.getElementById('scroller').scrollTop,
      ),
    );
    await dragPage.close();
    const what = view === 'list' ? `row drag on a list of ${tasks} tasks` : `drag on ${tasks} cards`;
    console.log(
      `${what} (${drawnBefore} drawn, ${drawnAfter} after): ${frameFigures(frames)} (targets p95 ≤ ${P95_TARGET_MS}, none over ${MAX_TARGET_MS}); scrolled back to ${scrolled}px`,
    );
    console.log(`idle reference on the same page: ${frameFigures(idle)}`);
    if (profile) {
      console.log(
        `  React commits of the project view during the drag: ${rendersAfter.commits - rendersBefore.commits}, render time ${(rendersAfter.renderMs - rendersBefore.renderMs).toFixed(1)} ms`,
      );
    }
    const over = frames.filter((ms) => ms > MAX_TARGET_MS).length;
    if (percentile(frames, 95) > P95_TARGET_MS || over > 0) failed = true;
  }
  if (args.has('--check') && failed) process.exitCode = 1;
} finally {
  await browser?.close();
  await server?.close();
  await rm(outDir, { recursive: true, force: true });
}
