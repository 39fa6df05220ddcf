// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { FakeStorage } from '../lib/testing/fakeStorage';
import { fakeFetch, type Reply } from '../lib/testing/fakeFetch';

vi.mock('../lib/navigation', () => ({ reloadAt: vi.fn() }));

let storage: FakeStorage;

beforeEach(() => {
  vi.resetModules();
  storage = new FakeStorage();
  vi.stubGlobal('localStorage', storage);
});
afterEach(cleanup);

const user = { id: 7, name: '管理员', email: 'a@b.c' };

async function startSession(reply: Reply) {
  const { fetch, sent } = fakeFetch(() => reply);
  vi.stubGlobal('fetch', fetch);
  const { AuthProvider, useAuth } = await import('./AuthContext');
  const { isOffline } = await import('../api/client');
  const { reloadAt } = await import('../lib/navigation');
  const seen: { loading: boolean; user: unknown }[] = [];
  function Probe() {
    const { loading, user } = useAuth();
    seen.push({ loading, user });
    return null;
  }
  const view = render(
    <AuthProvider>
      <Probe />
    </AuthProvider>,
  );
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  return { sent, seen, isOffline, reloadAt, view };
}

it('starts signed out without a request when no token is stored', async () => {
  const { sent, seen } = await startSession({ status: 200, body: { user } });
  expect(sent).toEqual([]);
  expect(seen).toEqual([{ loading: false, user: null }]);
});

// Unknown user: the screens wait for "/auth/me" as before.
it.each<{ name: string; reply: Reply; signedIn: boolean; offline: boolean }>([
  {
    name: 'the backend knows the token',
    reply: { status: 200, body: { user } },
    signedIn: true,
    offline: false,
  },
  {
    name: 'the token is rejected',
    reply: { status: 401, body: { error: '登录已过期' } },
    signedIn: false,
    offline: false,
  },
  { name: 'the backend fails', reply: { status: 500 }, signedIn: false, offline: false },
  { name: 'offline with nothing cached', reply: 'network-failure', signedIn: false, offline: true },
])('waits for the restore of an unknown user when $name', async ({ reply, signedIn, offline }) => {
  storage.setItem('tessel_token', 'tok');
  storage.setItem('tessel_uid', '7');

  const { sent, seen, isOffline, reloadAt } = await startSession(reply);

  expect(sent.map((r) => `${r.method} ${r.url}`)).toEqual(['GET /api/auth/me']);
  expect(seen[0]).toEqual({ loading: true, user: null });
  expect(seen.at(-1)).toEqual({ loading: false, user: signedIn ? user : null });
  expect([storage.getItem('tessel_token'), storage.getItem('tessel_uid')]).toEqual(
    signedIn ? ['tok', '7'] : [null, null],
  );
  expect(isOffline()).toBe(offline);
  expect(reloadAt).not.toHaveBeenCalled();
});

// Known user ("/auth/me" cached for the stored id): signed in from the first
// render; the answer replaces the user or ends the session as above.
const known = { ...user, name: '旧名字' };

it.each<{ name: string; reply: Reply; after: unknown; offline: boolean }>([
  {
    name: 'the backend knows the token',
    reply: { status: 200, body: { user } },
    after: user,
    offline: false,
  },
  {
    name: 'the token is rejected',
    reply: { status: 401, body: { error: '登录已过期' } },
    after: null,
    offline: false,
  },
  { name: 'the backend fails', reply: { status: 500 }, after: null, offline: false },
  { name: 'offline', reply: 'network-failure', after: known, offline: true },
])('starts a known user at once, then settles when $name', async ({ reply, after, offline }) => {
  storage.setItem('tessel_token', 'tok');
  storage.setItem('tessel_uid', '7');
  storage.setItem('tessel_cache:/auth/me', JSON.stringify({ ts: 1, uid: '7', data: { user: known } }));

  const { sent, seen, isOffline, reloadAt } = await startSession(reply);

  expect(sent.map((r) => `${r.method} ${r.url}`)).toEqual(['GET /api/auth/me']);
  expect(seen[0]).toEqual({ loading: false, user: known });
  expect(seen.at(-1)).toEqual({ loading: false, user: after });
  expect([storage.getItem('tessel_token'), storage.getItem('tessel_uid')]).toEqual(
    after ? ['tok', '7'] : [null, null],
  );
  expect(isOffline()).toBe(offline);
  expect(reloadAt).not.toHaveBeenCalled();
});

it.each([
  { name: 'a cached answer of another user', uid: '8', cachedUser: known },
  { name: 'a cached answer without a user', uid: '7', cachedUser: undefined },
])('waits when the stored id has only $name', async ({ uid, cachedUser }) => {
  storage.setItem('tessel_token', 'tok');
  storage.setItem('tessel_uid', '7');
  storage.setItem('tessel_cache:/auth/me', JSON.stringify({ ts: 1, uid, data: { user: cachedUser } }));
  const { seen } = await startSession({ status: 200, body: { user } });
  expect(seen[0]).toEqual({ loading: true, user: null });
  expect(seen.at(-1)).toEqual({ loading: false, user });
});

/** A fetch whose "/auth/me" answers when `answerMe` is called; other paths answer `other` at once. */
function slowMeFetch(other: Reply & object) {
  let answerMe!: (status: number, body: unknown) => void;
  const me = new Promise<Response>((resolve) => {
    answerMe = (status, body) => resolve(new Response(JSON.stringify(body), { status }));
  });
  const fetch = vi.fn(async (input: RequestInfo | URL) =>
    String(input).endsWith('/auth/me')
      ? me
      : new Response(JSON.stringify(other.body ?? {}), { status: other.status }),
  );
  vi.stubGlobal('fetch', fetch);
  return (status: number, body: unknown) =>
    act(async () => {
      answerMe(status, body);
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
}

it.each([
  { me: 401, reloads: false, after: null },
  { me: 200, reloads: true, after: user },
])(
  'holds the reload of a screen read refused before the restore answers; restore $me → reload $reloads',
  async ({ me, reloads, after }) => {
    storage.setItem('tessel_token', 'tok');
    storage.setItem('tessel_uid', '7');
    storage.setItem('tessel_cache:/auth/me', JSON.stringify({ ts: 1, uid: '7', data: { user: known } }));
    const answerMe = slowMeFetch({ status: 401, body: { error: '登录已过期' } });
    const { AuthProvider, useAuth } = await import('./AuthContext');
    const { api } = await import('../api/client');
    const { reloadAt } = await import('../lib/navigation');
    let shown: unknown;
    function Screen() {
      shown = useAuth().user;
      useEffect(() => void api('/checkin/habits').catch(() => {}), []);
      return null;
    }
    render(
      <AuthProvider>
        <Screen />
      </AuthProvider>,
    );
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(reloadAt).not.toHaveBeenCalled();

    await answerMe(me, me === 200 ? { user } : { error: '登录已过期' });
    expect(shown).toEqual(after);
    if (reloads) expect(reloadAt).toHaveBeenCalledWith('/login');
    else expect(reloadAt).not.toHaveBeenCalled();
    expect(storage.getItem('tessel_uid')).toBe(reloads ? '7' : null);
  },
);

it('keeps a sign-out made while the known user awaits confirmation', async () => {
  storage.setItem('tessel_token', 'tok');
  storage.setItem('tessel_uid', '7');
  storage.setItem('tessel_cache:/auth/me', JSON.stringify({ ts: 1, uid: '7', data: { user: known } }));
  const answerMe = slowMeFetch({ status: 200 });
  const { AuthProvider, useAuth } = await import('./AuthContext');
  let auth!: ReturnType<typeof useAuth>;
  function Probe() {
    auth = useAuth();
    return null;
  }
  render(
    <AuthProvider>
      <Probe />
    </AuthProvider>,
  );
  await act(() => auth.logout());
  expect(auth.user).toBeNull();

  await answerMe(200, { user });
  expect(auth).toMatchObject({ user: null, loading: false, restoring: false });
  expect(storage.getItem('tessel_token')).toBeNull();
});

it.each([
  { status: 200, body: { user } },
  { status: 500, body: {} },
])('changes nothing when torn down before the restore answers $status', async ({ status, body }) => {
  storage.setItem('tessel_token', 'tok');
  let answer!: (r: Response) => void;
  vi.stubGlobal('fetch', () => new Promise<Response>((resolve) => (answer = resolve)));
  const { AuthProvider } = await import('./AuthContext');
  const view = render(<AuthProvider>{null}</AuthProvider>);
  view.unmount();
  await act(async () => {
    answer(new Response(JSON.stringify(body), { status }));
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  expect(storage.keys().filter((k) => !k.startsWith('tessel_cache:'))).toEqual(['tessel_token']);
});

it('ends the session through the restore begun ahead, even when a refused read removed the token first', async () => {
  storage.setItem('tessel_token', 'tok');
  storage.setItem('tessel_uid', '7');
  const { fetch } = fakeFetch(() => ({ status: 401, body: {} }));
  vi.stubGlobal('fetch', fetch);
  const { beginSessionRestore } = await import('./sessionRestore');
  const { api } = await import('../api/client');
  beginSessionRestore();
  await api('/checkin/habits').catch(() => {});
  expect(storage.getItem('tessel_token')).toBeNull();

  const { seen, reloadAt } = await startSession({ status: 401, body: {} });
  expect(seen[0]).toEqual({ loading: true, user: null });
  expect(seen.at(-1)).toEqual({ loading: false, user: null });
  expect(storage.getItem('tessel_uid')).toBeNull();
  expect(reloadAt).not.toHaveBeenCalled();
});
