import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { setTaskDatabase } from '../db/provider';
import type { TaskDatabase } from '../db/database';
import { collectExport, NOT_SYNCED_YET } from './collectExport';

// A device whose first sync completes when the test says so.
const device = vi.hoisted(() => {
  const state = { hasSynced: false, finish: () => {} };
  const db = {
    get currentStatus() {
      return { hasSynced: state.hasSynced };
    },
    waitForFirstSync: () =>
      new Promise<void>((resolve) => {
        state.finish = () => {
          state.hasSynced = true;
          resolve();
        };
      }),
  };
  return { state, db };
});
vi.mock('../powersync/lazySyncStore', () => ({ openForSession: async () => device.db }));
vi.mock('../../api/client', () => ({ api: async () => ({ habits: [], checklists: [] }) }));
vi.mock('../../api/sessionValues', () => ({ getCurrentUserId: () => 'u1' }));

const reads: string[] = [];
beforeEach(() => {
  device.state.hasSynced = false;
  reads.length = 0;
  setTaskDatabase({
    getAll: async (sql: string) => {
      reads.push(sql);
      return sql.includes('FROM Project')
        ? [{ id: 'p1', name: '个人', isPersonal: 1, archived: 0, createdAt: null }]
        : [];
    },
  } as unknown as TaskDatabase);
});
afterEach(() => setTaskDatabase(null));

it('reads the projects of a freshly signed-in device only once its first sync is done', async () => {
  const exported = collectExport(new Date(), 5_000);
  await new Promise((resolve) => setTimeout(resolve, 20));
  expect(reads).toEqual([]);
  device.state.finish();
  expect((await exported).projects.map((p) => [p.id, p.personal])).toEqual([['p1', true]]);
});

it('fails rather than export no tasks when the first sync does not come', async () => {
  await expect(collectExport(new Date(), 30)).rejects.toMatchObject({
    kind: 'server',
    message: NOT_SYNCED_YET,
  });
  expect(reads).toEqual([]);
});
