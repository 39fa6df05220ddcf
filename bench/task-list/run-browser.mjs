#!/usr/bin/env node
// Benchmark, browser half: the same comparison as run.mjs on the real
// PowerSync database (@powersync/web, IndexedDB storage) in Debian's Chromium.
// Builds the page into a temporary folder, serves it on a free loopback port;
// Playwright gives the browser a fresh profile.
//   node bench/task-list/run-browser.mjs [--smoke] [--check]
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, preview } from 'vite';
import { launchBrowser } from '../../e2e/browser/harness.js';
import { report, TARGET_RATIO } from './report.mjs';

const args = new Set(process.argv.slice(2));
const smoke = args.has('--smoke');
const TIMEOUT_MS = smoke ? 120_000 : 540_000;

const pageDir = fileURLToPath(new URL('./browser/', import.meta.url));
const outDir = await mkdtemp(path.join(os.tmpdir(), 'task-list-bench-'));
let server;
let browser;
try {
  const config = {
    root: pageDir,
    configFile: false,
    logLevel: 'error',
    worker: { format: 'es' },
    build: { outDir, emptyOutDir: true, target: 'esnext' },
  };
  await build(config);
  server = await preview({ ...config, preview: { host: '127.0.0.1', port: 0, strictPort: false } });
  const url = server.resolvedUrls.local[0];

  browser = await launchBrowser();
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') console.error(`[page] ${message.text()}`);
  });
  await page.goto(`${url}${smoke ? '?smoke' : ''}`);
  await page.waitForFunction(() => window.benchResult || window.benchError, null, {
    timeout: TIMEOUT_MS,
    polling: 500,
  });
  const error = await page.evaluate(() => window.benchError);
  if (error) throw new Error(`the page failed: ${error}`);
  const result = await page.evaluate(() => window.benchResult);
  report(`PowerSync in Chromium (${await browser.version()})`, result);
  if (args.has('--check') && result.ratio > TARGET_RATIO) process.exitCode = 1;
} finally {
  await browser?.close();
  await server?.close();
  await rm(outDir, { recursive: true, force: true });
}
