import type { AbstractPowerSyncDatabase } from '@powersync/common';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { AppSchema } from '../powersync/schema';
import type { TaskDatabase } from '../db/database';
import { openTestDatabase, type SqliteTestDatabase } from './sqliteTestDatabase';

// The PowerSync database must fit the interface the task operations use.
export const powerSyncFits = (db: AbstractPowerSyncDatabase): TaskDatabase => db;

let db: SqliteTestDatabase;
beforeEach(() => {
  db = openTestDatabase(AppSchema);
});
afterEach(() => db.close());

describe('tables', () => {
  it('casts every value to its declared column type, like the PowerSync views', async () => {
    await db.execute('INSERT INTO Task (id, title, sortOrder, number) VALUES (?, ?, ?, ?)', [
      't1',
      42,
      '7',
      null,
    ]);
    const row = await db.get<Record<string, unknown>>('SELECT * FROM Task WHERE id = ?', ['t1']);
    expect(row).toMatchObject({ id: 't1', title: '42', sortOrder: 7, number: null, projectId: null });
    expect(Object.keys(row)).toEqual([
      'id',
      ...AppSchema.tables.find((t) => t.name === 'Task')!.columns.map((c) => c.name),
    ]);
  });

  it('answers project queries through the expression index', () => {
    const plan = db.raw.prepare('EXPLAIN QUERY PLAN SELECT * FROM Task WHERE projectId = ?').all('p') as {
      detail: string;
    }[];
    expect(plan.map((p) => p.detail).join(' ')).toMatch(/USING INDEX ps_data__Task__(project|number) /);
  });
});

describe('change queue', () => {
  it('queues inserts as PUT, updates as PATCH with the changed columns, deletes as DELETE, in order', async () => {
    await db.execute('INSERT INTO TaskTag (id, uuid, taskId, name) VALUES (?, ?, ?, ?)', [
      'g1',
      'u1',
      't1',
      'a',
    ]);
    await db.writeTransaction(async (tx) => {
      await tx.execute('UPDATE TaskTag SET name = ?, taskId = taskId WHERE id = ?', ['b', 'g1']);
      await tx.execute('DELETE FROM TaskTag WHERE id = ?', ['g1']);
    });
    const queue = db.changeQueue();
    expect(queue.map(({ op, table, id, opData }) => ({ op, table, id, opData }))).toEqual([
      { op: 'PUT', table: 'TaskTag', id: 'g1', opData: { uuid: 'u1', taskId: 't1', name: 'a' } },
      { op: 'PATCH', table: 'TaskTag', id: 'g1', opData: { name: 'b' } },
      { op: 'DELETE', table: 'TaskTag', id: 'g1' },
    ]);
    expect(queue[1].transactionId).toBe(queue[2].transactionId);
    expect(queue[0].transactionId).not.toBe(queue[1].transactionId);
  });

  it('takes seeded rows as synced: readable, nothing queued', async () => {
    db.seed('User', [{ id: 'u1', name: 'Ann' }]);
    expect(await db.getAll('SELECT id, name, email FROM User')).toEqual([
      { id: 'u1', name: 'Ann', email: null },
    ]);
    expect(db.changeQueue()).toEqual([]);
  });

  it('hands out batches of at most the limit and removes them on complete', async () => {
    for (const id of ['a', 'b', 'c']) await db.execute('INSERT INTO User (id, name) VALUES (?, ?)', [id, id]);
    const batch = await db.getCrudBatch(2);
    expect(batch!.crud.map((e) => e.id)).toEqual(['a', 'b']);
    await batch!.complete();
    expect(db.changeQueue().map((e) => e.id)).toEqual(['c']);
  });
});

describe('write transactions', () => {
  it('leave nothing behind, rows or queue, when the work fails, and pass the failure on', async () => {
    const before = db.dump();
    db.injectFailure((sql) => sql.startsWith('INSERT INTO TaskTag'));
    const attempt = db.writeTransaction(async (tx) => {
      await tx.execute('INSERT INTO Task (id, title) VALUES (?, ?)', ['t1', 'x']);
      await tx.execute('INSERT INTO TaskTag (id, taskId) VALUES (?, ?)', ['g1', 't1']);
    });
    await expect(attempt).rejects.toThrow('injected failure');
    expect(db.dump()).toEqual(before);
  });

  it('make calls from outside wait until they end', async () => {
    const seen: string[] = [];
    let inside!: () => void;
    const entered = new Promise<void>((resolve) => (inside = resolve));
    const transaction = db.writeTransaction(async (tx) => {
      await tx.execute('INSERT INTO User (id, name) VALUES (?, ?)', ['u1', 'x']);
      inside();
      await new Promise((resolve) => setTimeout(resolve, 20));
      seen.push('commit');
    });
    await entered;
    const read = db.getAll('SELECT id FROM User').then((rows) => seen.push(`read ${rows.length}`));
    await Promise.all([transaction, read]);
    expect(seen).toEqual(['commit', 'read 1']);
  });
});
