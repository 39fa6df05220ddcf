#!/usr/bin/env node
// Benchmark of the board in Debian's Chromium, on the real project view and
// the real PowerSync database:
//   1. opening a project of 2,000 tasks × 3 sub-tasks: tap to board drawn,
//      against taskApi.list alone (target ≤ 2×);
//   2. a scripted long-press drag of a card across every column of a
//      500-card board, with auto-scroll at the right edge: frame times
//      (targets p95 ≤ 16.7 ms, none over 33 ms), beside the frames of the
//      same page left idle as long, which show what the load alone costs.
//   node bench/task-board/run.mjs [--smoke] [--check] [--trace]
// --trace records a Chromium performance trace of one open and of the drag
// and prints where the main thread spent its time.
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

let server;
let browser;
try {
  const config = {
    root: pageDir,
    configFile: false,
    logLevel: 'error',
    plugins: [react()],
    worker: { format: 'es' },
    build: { outDir, emptyOutDir: true, target: 'esnext' },
  };
  await build(config);
  server = await preview({ ...config, preview: { host: '127.0.0.1', port: 0, strictPort: false } });
  const url = server.resolvedUrls.local[0];
  browser = await launchBrowser();
  console.log(`task-board benchmark, Chromium ${await browser.version()}`);

  const openPage = await browser.newPage({ viewport: VIEWPORT });
  await openPage.goto(`${url}?open&tasks=${smoke ? 200 : 2000}&runs=${smoke ? 2 : 5}`);
  await waitForPage(openPage, 'open');
  const open = await openPage.evaluate(() => window.benchResult);
  if (trace) {
    const ms = await traced('one more open', openPage, () => openPage.evaluate(() => window.openOnce()));
    console.log(`  the traced open took ${ms.toFixed(0)} ms`);
  }
  await openPage.close();
  console.log(
    `open ${open.topLevel} tasks × 3 sub-tasks: board drawn ${open.openMs.toFixed(1)} ms, taskApi.list ${open.listMs.toFixed(1)} ms, ratio ${open.ratio.toFixed(2)} (target ≤ ${OPEN_TARGET})`,
  );
  const runs = (values) => values.map((ms) => ms.toFixed(0)).join(' ');
  console.log(`  runs: open [${runs(open.open)}] ms, taskApi.list [${runs(open.list)}] ms`);

  const dragPage = await browser.newPage({ viewport: VIEWPORT });
  await dragPage.goto(`${url}?drag&tasks=${smoke ? 100 : 500}`);
  await waitForPage(dragPage, 'drag');
  const cards = await dragPage.evaluate(() => window.cardCount());
  const drawn = await dragPage.evaluate(() => window.drawnCount());
  // The reference: the same page's frames while nothing happens, for as long
  // as a drag takes; what the machine's load alone costs in late frames.
  await dragPage.evaluate(() => window.startFrames());
  await sleep(smoke ? 1500 : 6000);
  const idle = await dragPage.evaluate(() => window.stopFrames());
  const frames = await traced('the drag', dragPage, () => scriptedDrag(dragPage));
  const scrolled = await dragPage.locator('.board').evaluate((el) => el.scrollLeft);
  await dragPage.close();
  const p95 = percentile(frames, 95);
  const max = Math.max(...frames);
  const over = frames.filter((ms) => ms > MAX_TARGET_MS).length;
  console.log(
    `drag on ${cards} cards (${drawn} drawn): ${frames.length} frames, median ${percentile(frames, 50).toFixed(1)} ms, p95 ${p95.toFixed(1)} ms (target ≤ ${P95_TARGET_MS}), max ${max.toFixed(1)} ms, ${over} over ${MAX_TARGET_MS} ms; board scrolled back to ${scrolled}px`,
  );
  console.log(
    `idle reference on the same board: ${idle.length} frames, p95 ${percentile(idle, 95).toFixed(1)} ms, max ${Math.max(...idle).toFixed(1)} ms, ${idle.filter((ms) => ms > MAX_TARGET_MS).length} over ${MAX_TARGET_MS} ms`,
  );
  if (args.has('--check') && (open.ratio > OPEN_TARGET || p95 > P95_TARGET_MS || over > 0))
    process.exitCode = 1;
} finally {
  await browser?.close();
  await server?.close();
  await rm(outDir, { recursive: true, force: true });
}
