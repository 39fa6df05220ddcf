// @vitest-environment jsdom
import { act, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthContext, type AuthState } from '../../auth/AuthContext';
import { runSignOutCleanup } from '../../auth/signOutCleanup';
import type { User } from '../../auth/user';
import { getTaskDatabase } from '../db/provider';
import { PENDING_UPLOADS_KEY } from './syncMarks';

const store = vi.hoisted(() => ({
  watcher: null as ((db: unknown) => void) | null,
  openForSession: vi.fn(),
  disconnectAndClearPowersync: vi.fn(),
  getPowersyncDb: vi.fn(),
  watchSessionDatabase: vi.fn(),
}));
vi.mock('./lazySyncStore', () => store);

const { SyncBinding, usePowersyncDb } = await import('./SyncBinding');

const db = { name: 'db' };
let seen: unknown[];

function Probe() {
  seen.push(usePowersyncDb());
  return null;
}

function session(user: Partial<User> | null, restoring = false): AuthState {
  return {
    user: user as User | null,
    loading: restoring && user === null,
    restoring,
    login: vi.fn(),
    logout: vi.fn(),
  };
}

function mount(state: AuthState) {
  const tree = (value: AuthState) => (
    <AuthContext.Provider value={value}>
      <SyncBinding>
        <Probe />
      </SyncBinding>
    </AuthContext.Provider>
  );
  const view = render(tree(state));
  return (next: AuthState) => view.rerender(tree(next));
}

beforeEach(() => {
  seen = [];
  localStorage.clear();
  vi.clearAllMocks();
  store.openForSession.mockResolvedValue(db);
  store.disconnectAndClearPowersync.mockResolvedValue(undefined);
  store.watchSessionDatabase.mockImplementation((watcher: (db: unknown) => void) => {
    store.watcher = watcher;
    return () => {};
  });
});

describe('SyncBinding', () => {
  it('opens nothing at sign-in, and offers the database once a use has connected it', async () => {
    const update = mount(session(null, true));
    await act(async () => update(session({ id: 7 })));
    expect(store.openForSession).not.toHaveBeenCalled();
    expect(seen.at(-1)).toBeNull();
    await act(async () => store.watcher?.(db));
    expect(seen.at(-1)).toBe(db);
  });

  it('connects at sign-in when changes of an earlier run wait to upload', async () => {
    localStorage.setItem(PENDING_UPLOADS_KEY, '1');
    mount(session({ id: 7 }));
    await act(async () => {});
    expect(store.openForSession).toHaveBeenCalledTimes(1);
  });

  it('wipes when a session of this run ends, not when the run starts signed out', async () => {
    const update = mount(session(null));
    await act(async () => {});
    expect(store.disconnectAndClearPowersync).not.toHaveBeenCalled();
    await act(async () => update(session({ id: 7 })));
    await act(async () => update(session(null)));
    expect(store.disconnectAndClearPowersync).toHaveBeenCalledTimes(1);
  });

  it('leaves a session shown ahead of its confirmation alone: no connect, and no wipe when it is refused', async () => {
    localStorage.setItem(PENDING_UPLOADS_KEY, '1');
    const update = mount(session({ id: 7 }, true));
    await act(async () => {});
    expect(store.openForSession).not.toHaveBeenCalled();
    await act(async () => update(session(null)));
    expect(store.disconnectAndClearPowersync).not.toHaveBeenCalled();

    const confirmed = mount(session({ id: 7 }, true));
    await act(async () => confirmed(session({ id: 7 })));
    expect(store.openForSession).toHaveBeenCalledTimes(1);
  });

  it('registers the sign-out wipe and hands the task layer the session database, marking writes', async () => {
    await runSignOutCleanup();
    expect(store.disconnectAndClearPowersync).toHaveBeenCalled();
    const execute = vi.fn(async () => undefined);
    store.openForSession.mockResolvedValue({
      getAll: vi.fn(async (_sql: string, params: unknown[]) => params),
      execute,
    });
    expect(await getTaskDatabase().getAll('SELECT ?', ['x'])).toEqual(['x']);
    expect(localStorage.getItem(PENDING_UPLOADS_KEY)).toBeNull();
    await getTaskDatabase().execute('UPDATE t SET a = ?', [1]);
    expect(execute).toHaveBeenCalledWith('UPDATE t SET a = ?', [1]);
    expect(localStorage.getItem(PENDING_UPLOADS_KEY)).toBe('1');
  });
});
