#!/usr/bin/env node
// Benchmark: taskApi.list on a project of 2,000 top-level tasks (3 sub-tasks,
// 2 members and 2 tags each, sub-tasks included) on the better-sqlite3
// stand-in of the local database, against one plain
// `SELECT * FROM Task WHERE projectId = ?` over the same database.
//   node bench/task-list/run.mjs            full run, prints the numbers
//   node bench/task-list/run.mjs --smoke    small and quick, for test scripts
//   node bench/task-list/run.mjs --check    exit 1 when the ratio is above the target
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const TARGET_RATIO = 4;
const args = new Set(process.argv.slice(2));
const smoke = args.has('--smoke');

const root = fileURLToPath(new URL('../..', import.meta.url));
const { module } = await runnerImport(fileURLToPath(new URL('./listBench.ts', import.meta.url)), {
  root,
  configFile: false,
  logLevel: 'error',
});

const options = smoke
  ? { topLevel: 100, subtasks: 3, membersPerTask: 2, tagsPerTask: 2, rounds: 2 }
  : { topLevel: 2000, subtasks: 3, membersPerTask: 2, tagsPerTask: 2, rounds: 10 };
const r = await module.runListBench(options);

const fmt = (ms) => `${ms.toFixed(2)} ms`;
console.log(
  `task-list: ${options.topLevel} top-level tasks, ${options.subtasks} sub-tasks, ${options.membersPerTask} members and ${options.tagsPerTask} tags per task`,
);
console.log(`  rows: Task ${r.rows.Task}, TaskMember ${r.rows.TaskMember}, TaskTag ${r.rows.TaskTag}`);
console.log(
  `  taskApi.list                                 ${fmt(r.listMs)} per call (${r.visible} visible of ${r.total})`,
);
console.log(`  SELECT * FROM Task WHERE projectId = ?       ${fmt(r.plainMs)} per call`);
console.log(`  ratio ${r.ratio.toFixed(2)}x (target <= ${TARGET_RATIO}x)`);
if (args.has('--check') && r.ratio > TARGET_RATIO) {
  console.error(`task-list: ratio ${r.ratio.toFixed(2)}x is above the target ${TARGET_RATIO}x`);
  process.exit(1);
}
