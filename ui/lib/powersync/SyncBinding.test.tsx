// @vitest-environment jsdom
import { act, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthContext, type AuthState } from '../../auth/AuthContext';
import { runSignOutCleanup } from '../../auth/signOutCleanup';
import type { User } from '../../auth/user';
import { getTaskDatabase } from '../db/provider';

const store = vi.hoisted(() => ({
  connectForUser: vi.fn(),
  disconnectAndClearPowersync: vi.fn(),
  getPowersyncDb: vi.fn(),
}));
vi.mock('./lazySyncStore', () => store);

const { SyncBinding, usePowersyncDb } = await import('./SyncBinding');

const db = { name: 'db' };
let seen: unknown[];

function Probe() {
  seen.push(usePowersyncDb());
  return null;
}

function session(user: Partial<User> | null, loading = false): AuthState {
  return { user: user as User | null, loading, login: vi.fn(), logout: vi.fn() };
}

function mount(state: AuthState) {
  const view = render(
    <AuthContext.Provider value={state}>
      <SyncBinding>
        <Probe />
      </SyncBinding>
    </AuthContext.Provider>,
  );
  return (next: AuthState) =>
    view.rerender(
      <AuthContext.Provider value={next}>
        <SyncBinding>
          <Probe />
        </SyncBinding>
      </AuthContext.Provider>,
    );
}

beforeEach(() => {
  seen = [];
  store.connectForUser.mockResolvedValue(db);
  store.disconnectAndClearPowersync.mockResolvedValue(undefined);
  store.getPowersyncDb.mockResolvedValue(db);
});

describe('SyncBinding', () => {
  it('does nothing while restoring, connects the restored user once, and offers the database', async () => {
    const update = mount(session(null, true));
    expect(store.connectForUser).not.toHaveBeenCalled();
    expect(store.disconnectAndClearPowersync).not.toHaveBeenCalled();

    await act(async () => update(session({ id: 7, name: 'A' })));
    await act(async () => update(session({ id: 7, name: 'A renamed' })));
    expect(store.connectForUser.mock.calls).toEqual([['7']]);
    expect(seen.at(-1)).toBe(db);
  });

  it('wipes the database when the session ends, and the next user connects afresh', async () => {
    const update = mount(session({ id: 7 }));
    await act(async () => {});
    await act(async () => update(session(null)));
    expect(store.disconnectAndClearPowersync).toHaveBeenCalledTimes(1);
    expect(seen.at(-1)).toBeNull();
    await act(async () => update(session({ id: 8 })));
    expect(store.connectForUser.mock.calls).toEqual([['7'], ['8']]);
  });

  it('logs a connection that cannot start', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure = new Error('no storage');
    store.connectForUser.mockRejectedValue(failure);
    mount(session({ id: 7 }));
    await act(async () => {});
    expect(error).toHaveBeenCalledWith('[powersync] connect 失败:', failure);
    expect(seen.at(-1)).toBeNull();
  });

  it('registers the sign-out wipe and hands the task layer a database that opens on first use', async () => {
    await runSignOutCleanup();
    expect(store.disconnectAndClearPowersync).toHaveBeenCalled();
    store.getPowersyncDb.mockResolvedValue({
      getAll: vi.fn(async (_sql: string, params: unknown[]) => params),
    });
    expect(await getTaskDatabase().getAll('SELECT ?', ['x'])).toEqual(['x']);
  });
});
