// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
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

it.each<{ name: string; reply: Reply; cached?: boolean; signedIn: boolean; offline: boolean }>([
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
  {
    name: 'offline with /auth/me cached',
    reply: 'network-failure',
    cached: true,
    signedIn: true,
    offline: true,
  },
  { name: 'offline with nothing cached', reply: 'network-failure', signedIn: false, offline: true },
])('restores from the stored token when $name', async ({ reply, cached, signedIn, offline }) => {
  storage.setItem('tessel_token', 'tok');
  storage.setItem('tessel_uid', '7');
  if (cached) storage.setItem('tessel_cache:/auth/me', JSON.stringify({ ts: 1, uid: '7', data: { user } }));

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
