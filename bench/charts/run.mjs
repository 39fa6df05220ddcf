#!/usr/bin/env node
// Chart benchmark: a 1,440-point line chart drawn with the app's chart
// component in Debian's Chromium at phone width, against a hand-made SVG
// polyline of the same points in the same run.
//   node bench/charts/run.mjs [--smoke] [--check]
// --check fails when the chart's median render time is 200 ms or more.
import react from '@vitejs/plugin-react';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, preview } from 'vite';
import { launchBrowser } from '../../e2e/browser/harness.js';

export const BUDGET_MS = 200;

const args = new Set(process.argv.slice(2));
const smoke = args.has('--smoke');
const pageDir = fileURLToPath(new URL('./page/', import.meta.url));
const outDir = await mkdtemp(path.join(os.tmpdir(), 'chart-bench-'));
const ms = (value) => `${value.toFixed(1)} ms`.padStart(9);
let server;
let browser;
try {
  const config = {
    root: pageDir,
    configFile: false,
    logLevel: 'error',
    plugins: [react()],
    build: { outDir, emptyOutDir: true, target: 'esnext' },
  };
  await build(config);
  server = await preview({ ...config, preview: { host: '127.0.0.1', port: 0, strictPort: false } });
  browser = await launchBrowser();
  const page = await browser.newPage({ viewport: { width: 405, height: 720 } });
  page.on('console', (message) => {
    if (message.type() === 'error') console.error(`[page] ${message.text()}`);
  });
  await page.goto(`${server.resolvedUrls.local[0]}${smoke ? '?smoke' : ''}`);
  await page.waitForFunction(() => window.benchResult || window.benchError, null, {
    timeout: 120_000,
    polling: 200,
  });
  const error = await page.evaluate(() => window.benchError);
  if (error) throw new Error(`the page failed: ${error}`);
  const r = await page.evaluate(() => window.benchResult);
  console.log(
    `line chart of ${r.points} points in Chromium ${await browser.version()}, median of ${r.runs} runs`,
  );
  console.log(`  first chart (loads the chart chunk) ${ms(r.firstMs)}`);
  console.log(`  chart component                    ${ms(r.chartMs)}  (max ${r.chartMaxMs.toFixed(1)} ms)`);
  console.log(`  SVG polyline reference             ${ms(r.referenceMs)}`);
  const over = r.chartMs >= BUDGET_MS;
  console.log(`  ratio ${r.ratio.toFixed(1)}x; budget ${BUDGET_MS} ms${over ? '  OVER BUDGET' : ' met'}`);
  if (args.has('--check') && over) process.exitCode = 1;
} finally {
  await browser?.close();
  await server?.close();
  await rm(outDir, { recursive: true, force: true });
}
