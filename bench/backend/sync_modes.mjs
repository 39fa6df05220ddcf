// What synchronous=FULL costs against NORMAL in WAL mode: single-row
// committed transactions, as the API's writes are, on the same file system
// as the backend's data (the temp folder, or --dir).
//
//   node bench/backend/sync_modes.mjs [--commits 500] [--dir /path]
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import Database from 'better-sqlite3';

const option = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? process.argv[index + 1] : fallback;
};
const commits = Number(option('commits', 500));
const folder = mkdtempSync(path.join(option('dir', os.tmpdir()), 'tessel-bench-sync-'));

function measure(mode) {
  const db = new Database(path.join(folder, `${mode}.db`));
  db.pragma('journal_mode = WAL');
  db.pragma(`synchronous = ${mode}`);
  db.exec('CREATE TABLE checks (id INTEGER PRIMARY KEY, habit INTEGER, day TEXT, note TEXT)');
  const insert = db.prepare('INSERT INTO checks (habit, day, note) VALUES (?, ?, ?)');
  const times = [];
  for (let i = 0; i < commits; i++) {
    const started = performance.now();
    db.transaction(() => insert.run(i, '2026-03-01', ''))();
    times.push(performance.now() - started);
  }
  db.close();
  times.sort((a, b) => a - b);
  const total = times.reduce((sum, t) => sum + t, 0);
  return {
    perSecond: (commits / total) * 1000,
    p50: times[Math.floor(times.length / 2)],
    p99: times[Math.floor(times.length * 0.99)],
  };
}

try {
  const normal = measure('NORMAL');
  const full = measure('FULL');
  for (const [name, r] of [
    ['NORMAL', normal],
    ['FULL', full],
  ]) {
    console.log(
      `[bench] WAL synchronous=${name}: ${r.perSecond.toFixed(0)} commits/s, p50 ${r.p50.toFixed(3)} ms, p99 ${r.p99.toFixed(3)} ms`,
    );
  }
  console.log(`[bench] FULL / NORMAL commit rate: ${(full.perSecond / normal.perSecond).toFixed(2)}×`);
} finally {
  rmSync(folder, { recursive: true, force: true });
}
