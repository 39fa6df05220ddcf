// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStorage } from '../lib/testing/fakeStorage';
import { fakeFetch, type Reply } from '../lib/testing/fakeFetch';

vi.mock('../lib/navigation', () => ({ reloadAt: vi.fn() }));

let events: string[];
let storage: FakeStorage;

async function loadSession() {
  vi.resetModules();
  return {
    session: await import('./session'),
    cleanup: await import('./signOutCleanup'),
  };
}

function serve(reply: (url: string) => Reply) {
  const fake = fakeFetch((request) => {
    events.push(`${request.method} ${request.url} auth=${request.headers.Authorization ?? 'none'}`);
    return reply(request.url);
  });
  vi.stubGlobal('fetch', fake.fetch);
}

function seedSignedInDevice() {
  storage.setItem('tessel_token', 'tok');
  storage.setItem('tessel_remember', '1');
  storage.setItem('tessel_uid', '7');
  storage.setItem('tessel_cache:/auth/me', '{"ts":1,"data":{}}');
  storage.setItem('tessel_cache:/news', '{"ts":2,"data":[]}');
  storage.setItem('tessel_landing_snapshot', '{"uid":"7","html":"<div></div>"}');
  storage.setItem('tessel_ps_cred', '{"token":"ps"}');
  storage.setItem('tessel_task_prefs', '{}');
  storage.setItem('tessel_ota_dev_mode', '1');
  events.length = 0;
}

beforeEach(() => {
  events = [];
  storage = new FakeStorage(undefined, events);
  vi.stubGlobal('localStorage', storage);
});

describe('signOut', () => {
  it.each<{ name: string; logout: Reply; cleanupFails: boolean }>([
    { name: 'backend accepts', logout: { status: 200, body: {} }, cleanupFails: false },
    { name: 'backend refuses', logout: { status: 401, body: { error: 'x' } }, cleanupFails: false },
    { name: 'offline, clean-up fails', logout: 'network-failure', cleanupFails: true },
  ])('wipes the device in order: $name', async ({ logout, cleanupFails }) => {
    const { session, cleanup } = await loadSession();
    seedSignedInDevice();
    serve(() => logout);
    cleanup.registerSignOutCleanup(async () => {
      events.push('sync cleanup');
      if (cleanupFails) throw new Error('database busy');
    });

    await expect(session.signOut(() => events.push('user cleared'))).resolves.toBeUndefined();

    expect(events).toEqual([
      'POST /api/auth/logout auth=Bearer tok',
      'remove tessel_token',
      'remove tessel_remember',
      'user cleared',
      'remove tessel_uid',
      'remove tessel_cache:/auth/me',
      'remove tessel_cache:/news',
      'remove tessel_landing_snapshot',
      'remove tessel_ps_cred',
      'sync cleanup',
    ]);
    expect(storage.keys().sort()).toEqual(['tessel_ota_dev_mode', 'tessel_task_prefs']);
  });
});

describe('signIn', () => {
  const user = { id: 7, name: '管理员', email: 'a@b.c' };

  it('posts the form and stores token, flag, user and id in that order', async () => {
    const { session } = await loadSession();
    let body: unknown;
    const fake = fakeFetch((request) => {
      body = JSON.parse(request.body!);
      return { status: 200, body: { token: 'new', user } };
    });
    vi.stubGlobal('fetch', fake.fetch);

    const result = await session.signIn('a@b.c', 'pw', 1 as unknown as boolean, (u) =>
      events.push(`publish ${u.id}`),
    );

    expect(result).toEqual(user);
    expect(body).toEqual({ email: 'a@b.c', password: 'pw', remember: true });
    expect(events.filter((e) => e.startsWith('set ') || e.startsWith('publish '))).toEqual([
      'set tessel_token',
      'set tessel_remember',
      'publish 7',
      'set tessel_uid',
      'set tessel_cache:/auth/me',
    ]);
    expect(storage.getItem('tessel_uid')).toBe('7');
    // Known from now on: the next start shows the user at once.
    expect(session.knownSessionUser()).toEqual(user);
  });

  it.each<{ name: string; reply: Reply; message: string }>([
    {
      name: 'wrong password',
      reply: { status: 401, body: { error: '邮箱或密码错误' } },
      message: '邮箱或密码错误',
    },
    { name: 'offline', reply: 'network-failure', message: '当前离线，修改操作需要联网后重试' },
    { name: 'answer without a user', reply: { status: 200, body: { token: 't' } }, message: '登录失败' },
  ])('stores nothing when it fails: $name', async ({ reply, message }) => {
    const { session } = await loadSession();
    const { reloadAt } = await import('../lib/navigation');
    serve(() => reply);
    const publish = vi.fn();
    await expect(session.signIn('a@b.c', 'pw', false, publish)).rejects.toThrow(message);
    expect([storage.length, publish.mock.calls.length]).toEqual([0, 0]);
    expect(reloadAt).not.toHaveBeenCalled();
  });

  // A session can end without a sign-out (a rejected token at restore forgets
  // the user id): whatever came before, the next user reads nothing of the last.
  it.each<{ name: string; before: () => void; nextUser: number; kept: boolean }>([
    { name: 'signed in user replaced without sign-out', before: () => {}, nextUser: 8, kept: false },
    {
      name: 'rejected token, then another user',
      before: () => storage.removeItem('tessel_uid'),
      nextUser: 8,
      kept: false,
    },
    {
      name: 'rejected token, then the same user',
      before: () => storage.removeItem('tessel_uid'),
      nextUser: 7,
      kept: true,
    },
  ])('$name', async ({ before, nextUser, kept }) => {
    const { session } = await loadSession();
    const { api } = await import('../api/client');
    const { TesselConnector } = await import('../lib/powersync/connector');
    storage.setItem('tessel_uid', '7');
    storage.setItem('tessel_cache:/news', '{"ts":1,"uid":"7","data":["A"]}');
    storage.setItem('tessel_ps_cred', '{"endpoint":"http://sync","token":"ps-A","ts":1,"uid":"7"}');
    before();
    serve(() => ({ status: 200, body: { token: 'new', user: { ...user, id: nextUser } } }));
    await session.signIn('a@b.c', 'pw', true, () => {});

    serve(() => 'network-failure');
    const news = api('/news');
    if (kept) await expect(news).resolves.toEqual(['A']);
    else await expect(news).rejects.toThrow('当前离线，且该界面尚无本地缓存');
    expect(await new TesselConnector('').fetchCredentials()).toEqual(
      kept ? { endpoint: 'http://sync', token: 'ps-A' } : null,
    );
    expect(storage.getItem('tessel_cache:/news') !== null).toBe(kept);
  });
});
