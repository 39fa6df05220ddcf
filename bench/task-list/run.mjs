#!/usr/bin/env node
// Benchmark, node half: taskApi.list on a project of 2,000 top-level tasks
// (3 sub-tasks each; every task with 2 members and 2 tags) on the
// better-sqlite3 stand-in of the local database, against one plain
// `SELECT * FROM Task WHERE projectId = ?` over the same database.
//   node bench/task-list/run.mjs            full run
//   node bench/task-list/run.mjs --smoke    100 tasks, quick
//   node bench/task-list/run.mjs --check    exit 1 when the ratio is above the target
// The browser half (the real PowerSync database in Chromium) is run-browser.mjs.
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';
import { report, TARGET_RATIO } from './report.mjs';

const args = new Set(process.argv.slice(2));
const root = fileURLToPath(new URL('../..', import.meta.url));
const { module } = await runnerImport(fileURLToPath(new URL('./listBench.ts', import.meta.url)), {
  root,
  configFile: false,
  logLevel: 'error',
});

const result = await module.runListBench(args.has('--smoke'));
report('better-sqlite3 stand-in', result);
if (args.has('--check') && result.ratio > TARGET_RATIO) process.exit(1);
