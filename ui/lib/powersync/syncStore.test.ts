import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStorage } from '../testing/fakeStorage';
import { TesselConnector } from './connector';
import { chooseStorage } from './storageChoice';
import { createSyncStore, SYNC_OWNER_KEY, type SyncDatabase } from './syncStore';
import {
  clearPendingUploadsIf,
  hasPendingUploads,
  markPendingUploads,
  PENDING_UPLOADS_KEY,
} from './syncMarks';
import { exposeForTests } from './testHooks';

vi.mock('../navigation', () => ({ reloadAt: vi.fn() }));

let events: string[];
let storage: FakeStorage;

function fakeDatabase(overrides: Partial<SyncDatabase> = {}): SyncDatabase {
  return {
    connect: vi.fn(async (connector: TesselConnector) => {
      events.push(connector instanceof TesselConnector ? 'connect' : 'connect ?');
    }),
    disconnectAndClear: vi.fn(async () => {
      events.push('clear');
    }),
    ...overrides,
  };
}

function storeWith(db: SyncDatabase) {
  const open = vi.fn(async () => {
    events.push('open');
    return db;
  });
  return { store: createSyncStore(open), open };
}

beforeEach(() => {
  events = [];
  storage = new FakeStorage();
  vi.stubGlobal('localStorage', storage);
});

describe('sync store life cycle', () => {
  it('opens one database however often it is asked for, and leaves an unopened one alone', async () => {
    const { store, open } = storeWith(fakeDatabase());
    await store.disconnectAndClearPowersync();
    expect(open).not.toHaveBeenCalled();
    const [a, b] = await Promise.all([store.getPowersyncDb(), store.getPowersyncDb()]);
    expect(a).toBe(b);
    expect(open).toHaveBeenCalledTimes(1);
  });

  it('connects each user, wiping first what a different user left behind', async () => {
    const { store } = storeWith(fakeDatabase());
    await store.connectForUser('7');
    expect(storage.getItem(SYNC_OWNER_KEY)).toBe('7');
    await store.connectForUser('7'); // a reload of the same user keeps its queued changes
    await store.connectForUser('8');
    expect(events).toEqual(['open', 'connect', 'connect', 'clear', 'connect']);
    expect(storage.getItem(SYNC_OWNER_KEY)).toBe('8');
  });

  it('after a 401 left the data behind, the next user still starts empty', async () => {
    storage.setItem(SYNC_OWNER_KEY, '7'); // the previous run ended without a sign-out
    const { store } = storeWith(fakeDatabase());
    await store.connectForUser('8');
    expect(events).toEqual(['open', 'clear', 'connect']);
  });

  it('signing out wipes the database and forgets its owner; a failed wipe keeps the owner', async () => {
    const failing = storeWith(
      fakeDatabase({ disconnectAndClear: vi.fn().mockRejectedValue(new Error('busy')) }),
    );
    await failing.store.connectForUser('7');
    await expect(failing.store.disconnectAndClearPowersync()).resolves.toBeUndefined();
    expect(storage.getItem(SYNC_OWNER_KEY)).toBe('7');

    const { store } = storeWith(fakeDatabase());
    await store.connectForUser('7');
    await store.disconnectAndClearPowersync();
    expect(storage.getItem(SYNC_OWNER_KEY)).toBeNull();
  });

  it('a sign-out opens a database this run never opened only to wipe data someone left in it', async () => {
    storage.setItem(SYNC_OWNER_KEY, '7');
    storage.setItem(PENDING_UPLOADS_KEY, '1');
    const { store } = storeWith(fakeDatabase());
    await store.disconnectAndClearPowersync();
    expect(events).toEqual(['open', 'clear']);
    expect([storage.getItem(SYNC_OWNER_KEY), storage.getItem(PENDING_UPLOADS_KEY)]).toEqual([null, null]);
  });

  it('forgets the pending-upload mark only when no write was marked while the queue was read', async () => {
    markPendingUploads();
    await clearPendingUploadsIf(async () => {
      markPendingUploads(); // a write lands while the queue is counted
      return true;
    });
    expect(hasPendingUploads()).toBe(true);
    await clearPendingUploadsIf(async () => false);
    expect(hasPendingUploads()).toBe(true);
    await clearPendingUploadsIf(async () => true);
    expect(hasPendingUploads()).toBe(false);
  });

  it('logs a connection that fails to start, and retries an open that failed', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure = new Error('no worker');
    const { store } = storeWith(fakeDatabase({ connect: vi.fn().mockRejectedValue(failure) }));
    await store.connectPowersync();
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('[powersync] connect 失败:', failure));

    const open = vi.fn().mockRejectedValueOnce(new Error('quota')).mockResolvedValue(fakeDatabase());
    const retrying = createSyncStore(open);
    await expect(retrying.getPowersyncDb()).rejects.toThrow('quota');
    await expect(retrying.getPowersyncDb()).resolves.toBeTruthy();
    expect(open).toHaveBeenCalledTimes(2);
  });
});

describe('storage choice', () => {
  type Kind = 'indexeddb' | 'opfs';
  function environment(found: { remembered?: Kind; idb?: boolean; opfsFile?: boolean; probe?: boolean }) {
    let remembered: Kind | null = found.remembered ?? null;
    return {
      remembered: () => remembered,
      remember: vi.fn((kind: Kind) => void (remembered = kind)),
      hasIndexedDbDatabase: vi.fn(async () => found.idb ?? false),
      hasOpfsDatabase: vi.fn(async () => found.opfsFile ?? false),
      opfsSyncHandlesWork: vi.fn(async () => found.probe ?? false),
    };
  }

  it.each<{ name: string; found: Parameters<typeof environment>[0]; kind: Kind; probed: boolean }>([
    { name: 'a fresh device with OPFS handles', found: { probe: true }, kind: 'opfs', probed: true },
    { name: 'a fresh device without them', found: { probe: false }, kind: 'indexeddb', probed: true },
    {
      name: 'an IndexedDB database present',
      found: { idb: true, probe: true },
      kind: 'indexeddb',
      probed: false,
    },
    // A failed or slow probe must not strand the database an OPFS start made.
    { name: 'remembered OPFS, probe failing', found: { remembered: 'opfs' }, kind: 'opfs', probed: false },
    {
      name: 'an OPFS database present, probe failing',
      found: { opfsFile: true },
      kind: 'opfs',
      probed: false,
    },
    {
      name: 'remembered IndexedDB',
      found: { remembered: 'indexeddb', probe: true },
      kind: 'indexeddb',
      probed: false,
    },
  ])('$name → $kind, remembered', async ({ found, kind, probed }) => {
    const env = environment(found);
    expect(await chooseStorage('tessel-powersync.db', env)).toBe(kind);
    expect(env.opfsSyncHandlesWork).toHaveBeenCalledTimes(probed ? 1 : 0);
    expect(env.remembered()).toBe(kind);
  });
});

describe('test hooks', () => {
  it.each([
    [true, true],
    [1, false],
    ['true', false],
    [undefined, false],
  ])('the database is exposed for the flag %s: %s', (flag, exposed) => {
    const target: { __tesselTestHooks?: unknown; __tesselTestDb?: () => Promise<unknown> } = {
      __tesselTestHooks: flag,
    };
    const open = async () => ({});
    exposeForTests(open, target);
    expect(target.__tesselTestDb).toBe(exposed ? open : undefined);
  });
});
