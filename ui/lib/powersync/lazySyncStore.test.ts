import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStorage } from '../testing/fakeStorage';

const loaded = vi.hoisted(() => ({
  connectForUser: vi.fn(),
  disconnectAndClearPowersync: vi.fn(),
  getPowersyncDb: vi.fn(),
  imported: 0,
}));
vi.mock('./powersyncDatabase', () => {
  loaded.imported += 1;
  return {
    syncStore: { connectForUser: loaded.connectForUser },
    getPowersyncDb: loaded.getPowersyncDb,
    connectPowersync: vi.fn(),
    disconnectAndClearPowersync: loaded.disconnectAndClearPowersync,
  };
});

let storage: FakeStorage;

beforeEach(() => {
  vi.resetModules();
  vi.clearAllMocks();
  loaded.imported = 0;
  storage = new FakeStorage();
  vi.stubGlobal('localStorage', storage);
});

async function freshStore() {
  return import('./lazySyncStore');
}

describe('lazy sync store', () => {
  it('loads nothing to wipe a device that holds no data, and loads to wipe one that does', async () => {
    let store = await freshStore();
    await store.disconnectAndClearPowersync();
    expect(loaded.imported).toBe(0);

    vi.resetModules();
    storage.setItem('tessel_ps_owner', '7');
    store = await freshStore();
    await store.disconnectAndClearPowersync();
    expect(loaded.disconnectAndClearPowersync).toHaveBeenCalledTimes(1);
  });

  it('connects once per signed-in user, tells watchers, and tells them null on the wipe', async () => {
    const store = await freshStore();
    const first = { user: '7' };
    const second = { user: '8' };
    loaded.connectForUser.mockResolvedValueOnce(first).mockResolvedValueOnce(second);
    const seen: unknown[] = [];
    store.watchSessionDatabase((db) => seen.push(db));

    storage.setItem('tessel_uid', '7');
    const [a, b] = await Promise.all([store.openForSession(), store.openForSession()]);
    expect([a, b]).toEqual([first, first]);
    await store.disconnectAndClearPowersync();
    storage.setItem('tessel_uid', '8');
    expect(await store.openForSession()).toBe(second);
    expect(loaded.connectForUser.mock.calls).toEqual([['7'], ['8']]);
    expect(seen).toEqual([first, null, second]);
  });

  it('tries again on the next use after a connection that could not start', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = await freshStore();
    storage.setItem('tessel_uid', '7');
    loaded.connectForUser.mockRejectedValueOnce(new Error('no storage')).mockResolvedValueOnce({ ok: true });
    await expect(store.openForSession()).rejects.toThrow('no storage');
    expect(error).toHaveBeenCalled();
    await expect(store.openForSession()).resolves.toEqual({ ok: true });
  });
});
