// The browser half: the real PowerSync database with AppSchema, its
// IndexedDB storage and multi-tab mode off, as in the desktop host.
import { PowerSyncDatabase } from '@powersync/web';
import { AppSchema } from '../../../ui/lib/powersync/schema';
import { benchRows, FULL_SHAPE, SMOKE_SHAPE } from '../benchData';
import { measureList } from '../measure';

declare global {
  interface Window {
    benchResult?: unknown;
    benchError?: string;
  }
}

async function run() {
  const smoke = new URLSearchParams(location.search).has('smoke');
  const db = new PowerSyncDatabase({
    schema: AppSchema,
    database: { dbFilename: `task-list-bench-${Date.now()}.db`, enableMultiTabs: false },
  });
  await db.init();
  const rows = benchRows(smoke ? SMOKE_SHAPE : FULL_SHAPE);
  // One statement per table: the rows go in as one bound JSON array.
  for (const table of AppSchema.tables) {
    const columns = table.columns.map((column) => column.name);
    await db.execute(
      `INSERT INTO ${table.name} (id, ${columns.join(', ')})
       SELECT json_extract(value, '$.id'), ${columns.map((c) => `json_extract(value, '$.${c}')`).join(', ')}
       FROM json_each(?)`,
      [JSON.stringify(rows[table.name] ?? [])],
    );
  }
  const counts = Object.fromEntries(Object.entries(rows).map(([table, list]) => [table, list.length]));
  const result = { ...(await measureList(db, smoke ? 2 : 5)), rows: counts };
  await db.disconnectAndClear();
  await db.close();
  return result;
}

run().then(
  (result) => {
    window.benchResult = result;
    document.getElementById('out')!.textContent = JSON.stringify(result, null, 2);
  },
  (error: unknown) => {
    window.benchError = String(error instanceof Error ? (error.stack ?? error.message) : error);
  },
);
