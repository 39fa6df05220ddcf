// Initial sync of the local task database in Chromium, against inserting the
// same rows locally through the same database in one transaction, in one run.
//
//   node bench/sync/run.mjs [--rows 10000] [--runs 3]
//
// Needs the backend binary (build/backend/tessel-backend, or
// TESSEL_BACKEND_BIN) and the web build (npm run build:web).
//
// The backend gets `rows` tasks of one project through the upload call. The
// page opens the app's database (through the test hook), then per run:
//   sync:  wipe it, connect with a sync token, wait for the first complete
//          sync → time to first sync and rows per second;
//   local: wipe it, insert the same rows with one batched statement inside
//          one write transaction → the reference.
// Prints the medians and the ratio sync / local (target ≤ 3).
import { VIEWPORT, launchBrowser } from '../../e2e/browser/harness.js';
import { apiCall, apiSignIn, startSyncBackend, taskRow } from '../../e2e/browser/syncSupport.js';

const option = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? Number(process.argv[index + 1]) || fallback : fallback;
};
const rowCount = option('rows', 10_000);
const runs = option('runs', 3);
const UPLOAD_CHUNK = 1000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const backend = await startSyncBackend({ ui: true });
const browser = await launchBrowser();
try {
  const { token } = await apiSignIn(backend.origin);
  const projectId = (await apiCall(backend.origin, token, '/projects')).items[0].id;
  const columnId = 'bench-column';
  const rows = Array.from({ length: rowCount }, (_, i) => ({
    id: `bench-${String(i).padStart(6, '0')}`,
    ...taskRow(projectId, columnId, `基准任务 ${i}`, {
      description: `第 ${i} 个任务的说明，长度与日常使用相近。`,
      sortOrder: i,
      number: i + 1,
    }),
  }));
  const seeding = performance.now();
  for (let first = 0; first < rows.length; first += UPLOAD_CHUNK) {
    const ops = rows.slice(first, first + UPLOAD_CHUNK).map((row, i) => ({
      id: String(i),
      table: 'Task',
      op: 'PUT',
      uuid: row.id,
      data: row,
    }));
    const { results } = await apiCall(backend.origin, token, '/powersync/upload', { ops });
    if (results.some((r) => !r.ok))
      throw new Error(`seeding failed: ${JSON.stringify(results.find((r) => !r.ok))}`);
  }
  console.log(`[bench] seeded ${rowCount} tasks in ${((performance.now() - seeding) / 1000).toFixed(1)} s`);

  const context = await browser.newContext({ viewport: VIEWPORT });
  await context.addInitScript(() => {
    /** @type {any} */ (window).__tesselTestHooks = true;
  });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('[bench] page error:', error));
  await page.goto(`${backend.origin}/login`);
  const storage = await page.evaluate(async () => {
    await /** @type {any} */ (window).__tesselTestDb();
    const root = /** @type {any} */ (await navigator.storage.getDirectory());
    for await (const name of root.keys()) if (name === 'tessel-powersync.db') return 'OPFS';
    return 'IndexedDB';
  });

  const syncMs = [];
  const localMs = [];
  for (let run = 0; run < runs; run++) {
    const { token: syncToken, endpoint } = await apiCall(backend.origin, token, '/powersync/token', {});
    syncMs.push(
      await page.evaluate(
        async ({ endpoint, syncToken, rowCount }) => {
          const db = await /** @type {any} */ (window).__tesselTestDb();
          await db.disconnectAndClear();
          const started = performance.now();
          await db.connect({
            fetchCredentials: async () => ({ endpoint, token: syncToken }),
            uploadData: async () => {},
          });
          await db.waitForFirstSync();
          const elapsed = performance.now() - started;
          const [{ n }] = await db.getAll('SELECT COUNT(*) AS n FROM Task');
          await db.disconnect();
          if (n !== rowCount) throw new Error(`synced ${n} of ${rowCount} tasks`);
          return elapsed;
        },
        { endpoint, syncToken, rowCount },
      ),
    );
    localMs.push(
      await page.evaluate(
        async ({ rows }) => {
          const db = await /** @type {any} */ (window).__tesselTestDb();
          await db.disconnectAndClear();
          const columns = Object.keys(rows[0]);
          const sql = `INSERT INTO Task (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`;
          const started = performance.now();
          await db.writeTransaction((tx) =>
            tx.executeBatch(
              sql,
              rows.map((row) => columns.map((column) => row[column])),
            ),
          );
          const elapsed = performance.now() - started;
          const [{ n }] = await db.getAll('SELECT COUNT(*) AS n FROM Task');
          if (n !== rows.length) throw new Error(`inserted ${n} of ${rows.length} tasks`);
          return elapsed;
        },
        { rows },
      ),
    );
    console.log(
      `[bench] run ${run + 1}: sync ${syncMs.at(-1).toFixed(0)} ms, local ${localMs.at(-1).toFixed(0)} ms`,
    );
  }

  const sync = median(syncMs);
  const local = median(localMs);
  console.log(`[bench] storage: ${storage}, ${rowCount} Task rows, median of ${runs} runs`);
  console.log(
    `[bench] initial sync: ${sync.toFixed(0)} ms to first sync, ${Math.round(rowCount / (sync / 1000))} rows/s`,
  );
  console.log(
    `[bench] local insert (one transaction): ${local.toFixed(0)} ms, ${Math.round(rowCount / (local / 1000))} rows/s`,
  );
  console.log(`[bench] ratio sync / local: ${(sync / local).toFixed(2)} (target ≤ 3)`);
} finally {
  await browser.close();
  await backend.stop();
}
