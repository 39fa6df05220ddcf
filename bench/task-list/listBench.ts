// The node half: the better-sqlite3 stand-in of the local database.
import { openTestDatabase } from '../../ui/lib/testing/sqliteTestDatabase';
import { AppSchema } from '../../ui/lib/powersync/schema';
import { benchRows, FULL_SHAPE, SMOKE_SHAPE } from './benchData';
import { measureList, type Measurement } from './measure';

export async function runListBench(smoke: boolean): Promise<Measurement & { rows: Record<string, number> }> {
  const db = openTestDatabase(AppSchema);
  try {
    const rows = benchRows(smoke ? SMOKE_SHAPE : FULL_SHAPE);
    for (const [table, tableRows] of Object.entries(rows)) db.seed(table, tableRows);
    const counts = Object.fromEntries(Object.entries(rows).map(([table, list]) => [table, list.length]));
    return { ...(await measureList(db, smoke ? 2 : 10)), rows: counts };
  } finally {
    db.close();
  }
}
