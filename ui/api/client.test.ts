// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStorage } from '../lib/testing/fakeStorage';
import { fakeFetch, type Reply } from '../lib/testing/fakeFetch';

vi.mock('../lib/navigation', () => ({ reloadAt: vi.fn() }));

type Client = typeof import('./client');

let storage: FakeStorage;
let client: Client;
let reloadAt: ReturnType<typeof vi.fn>;

async function loadClient(apiBase = '') {
  vi.resetModules();
  vi.stubEnv('VITE_API_BASE', apiBase);
  client = await import('./client');
  reloadAt = (await import('../lib/navigation')).reloadAt as ReturnType<typeof vi.fn>;
}

function answer(reply: Reply) {
  const fake = fakeFetch(() => reply);
  vi.stubGlobal('fetch', fake.fetch);
  return fake.sent;
}

/** The kind and message of the ApiError the call fails with. */
async function failureOf(promise: Promise<unknown>): Promise<{ kind: string; message: string }> {
  const error = await promise.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(client.ApiError);
  const { kind, message } = error as InstanceType<Client['ApiError']>;
  return { kind, message };
}

const USER = '7';

/** An entry of USER unless another owner is named; null writes none. */
function cacheEntry(ts: number, data: unknown, uid: string | null = USER) {
  return JSON.stringify(uid === null ? { ts, data } : { ts, uid, data });
}

beforeEach(async () => {
  storage = new FakeStorage();
  storage.setItem('tessel_uid', USER);
  vi.stubGlobal('localStorage', storage);
  await loadClient();
});

describe('requests', () => {
  it.each([
    { base: '', url: '/api/auth/me?x=1' },
    { base: 'https://api.example.test//', url: 'https://api.example.test/api/auth/me?x=1' },
  ])('builds the URL from the API base "$base"', async ({ base, url }) => {
    await loadClient(base);
    const sent = answer({ status: 200, body: {} });
    await client.api('/auth/me?x=1');
    expect(sent[0].url).toBe(url);
    expect(client.getApiBase()).toBe(base.replace(/\/+$/, ''));
  });

  it('sends JSON with the bearer token only when one is stored, caller headers last', async () => {
    const sent = answer({ status: 200, body: { ok: true } });
    await client.api('/a');
    client.setToken('tok-1');
    await client.api('/b', { method: 'POST', body: { n: 1 }, headers: { 'Content-Type': 'text/plain' } });

    expect(sent[0]).toEqual({
      url: '/api/a',
      method: 'GET',
      headers: { 'Content-Type': 'application/json' },
      body: undefined,
    });
    expect(sent[1]).toEqual({
      url: '/api/b',
      method: 'POST',
      headers: { 'Content-Type': 'text/plain', Authorization: 'Bearer tok-1' },
      body: '{"n":1}',
    });
  });

  it.each<{ reply: Reply; result: unknown }>([
    { reply: { status: 200, body: { items: [1, 2] } }, result: { items: [1, 2] } },
    { reply: { status: 200, raw: 'not json' }, result: {} },
    { reply: { status: 204 }, result: {} },
  ])('returns the answer and caches a read: $reply', async ({ reply, result }) => {
    answer(reply);
    vi.spyOn(Date, 'now').mockReturnValue(1234);
    await expect(client.api('/news?p=1')).resolves.toEqual(result);
    expect(JSON.parse(storage.getItem('tessel_cache:/news?p=1')!)).toEqual({
      ts: 1234,
      uid: USER,
      data: result,
    });
  });

  it('never caches writes, and only reads with the exact method "GET"', async () => {
    answer({ status: 200, body: { id: 1 } });
    await client.api('/habits', { method: 'POST', body: {} });
    await client.api('/habits', { method: 'get' });
    expect(storage.keys().filter((k) => k.startsWith('tessel_cache:'))).toEqual([]);
  });
});

describe('failures', () => {
  // Refused: the request as it stands (4xx); server: the backend failed.
  it.each<{ name: string; path: string; method?: string; reply: Reply; kind: string; message: string }>([
    {
      name: 'error text of a 503',
      path: '/x',
      reply: { status: 503, body: { error: '服务繁忙' } },
      kind: 'server',
      message: '服务繁忙',
    },
    {
      name: 'status without text',
      path: '/x',
      reply: { status: 404, body: {} },
      kind: 'refused',
      message: '请求失败 (404)',
    },
    {
      name: 'non-JSON 500',
      path: '/x',
      reply: { status: 500, raw: '<html>' },
      kind: 'server',
      message: '请求失败 (500)',
    },
    {
      name: 'empty error text',
      path: '/x',
      reply: { status: 400, body: { error: '' } },
      kind: 'refused',
      message: '请求失败 (400)',
    },
    {
      name: 'POST 409',
      path: '/x',
      method: 'POST',
      reply: { status: 409, body: { error: '冲突' } },
      kind: 'refused',
      message: '冲突',
    },
    {
      name: '403 with text',
      path: '/x',
      reply: { status: 403, body: { error: '无权限' } },
      kind: 'refused',
      message: '无权限',
    },
    {
      name: 'a redirect left unfollowed',
      path: '/x',
      reply: { status: 302 },
      kind: 'server',
      message: '请求失败 (302)',
    },
  ])('$name', async ({ path, method, reply, kind, message }) => {
    storage.setItem(`tessel_cache:${path}`, cacheEntry(1, { stale: true }));
    answer(reply);
    expect(await failureOf(client.api(path, { method }))).toEqual({ kind, message });
    // An error status is an answer: online, and no fall-back to the cache.
    expect(client.isOffline()).toBe(false);
  });

  it.each([
    { path: '/checkin/habits', reply: { status: 401, body: {} }, message: '未登录', reloads: true },
    {
      path: '/auth/login',
      reply: { status: 401, body: { error: '邮箱或密码错误' } },
      message: '邮箱或密码错误',
      reloads: false,
    },
    { path: '/auth/me', reply: { status: 401, raw: 'nope' }, message: '未登录', reloads: false },
  ])('401 on $path removes only the token', async ({ path, reply, message, reloads }) => {
    client.setToken('old');
    client.setRememberFlag(true);
    client.setCurrentUserId(7);
    storage.setItem('tessel_cache:/a', cacheEntry(1, 1));
    answer(reply);

    expect(await failureOf(client.api(path))).toEqual({ kind: 'unauthorised', message });
    expect(client.getToken()).toBe('');
    expect([client.getRememberFlag(), client.getCurrentUserId(), storage.getItem('tessel_cache:/a')]).toEqual(
      [true, '7', cacheEntry(1, 1)],
    );
    if (reloads) expect(reloadAt).toHaveBeenCalledWith('/login');
    else expect(reloadAt).not.toHaveBeenCalled();
  });
  it.each([
    { name: 'a token that is no longer stored', sent: 'old', stored: 'next' },
    { name: 'a call made without a token', sent: '', stored: '' },
  ])('ends nothing on a 401 for $name', async ({ sent, stored }) => {
    client.setToken(sent);
    let answer!: (r: Response) => void;
    vi.stubGlobal('fetch', () => new Promise<Response>((resolve) => (answer = resolve)));
    const late = client.api('/checkin/habits');
    client.setToken(stored);
    answer(new Response('{}', { status: 401 }));
    expect(await failureOf(late)).toEqual({ kind: 'unauthorised', message: '未登录' });
    expect(client.getToken()).toBe(stored);
    expect(reloadAt).not.toHaveBeenCalled();
  });
});

describe('shared reads', () => {
  /** A fetch whose answers wait until `reply` is called; `sent` lists what was asked, by path and token. */
  function heldFetch() {
    const sent: string[] = [];
    const waiting: ((reply: Reply) => void)[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn((url: string, init: RequestInit) => {
        const auth = (init.headers as Record<string, string>).Authorization ?? '';
        sent.push(`${init.method} ${url} ${auth}`);
        return new Promise<Response>((resolve, reject) =>
          waiting.push((reply) =>
            reply === 'network-failure'
              ? reject(new TypeError('Failed to fetch'))
              : resolve(new Response(JSON.stringify(reply.body ?? {}), { status: reply.status })),
          ),
        );
      }),
    );
    return { sent, reply: (reply: Reply) => waiting.shift()?.(reply) };
  }

  it('sends one request for identical reads in flight; each caller gets its own copy', async () => {
    client.setToken('t');
    const { sent, reply } = heldFetch();
    const first = client.api<{ items: number[] }>('/checklists?archived=0');
    const second = client.api<{ items: number[] }>('/checklists?archived=0');
    reply({ status: 200, body: { items: [1] } });
    const [a, b] = await Promise.all([first, second]);
    expect(sent).toEqual(['GET /api/checklists?archived=0 Bearer t']);
    expect(a).toEqual({ items: [1] });
    expect(b).toEqual(a);
    expect(b).not.toBe(a);

    // Settled: the next read asks again.
    const third = client.api('/checklists?archived=0');
    reply({ status: 200, body: { items: [2] } });
    expect(await third).toEqual({ items: [2] });
    expect(sent).toHaveLength(2);
  });

  it.each<{ name: string; between: () => void; second?: Parameters<Client['api']>[1] }>([
    { name: 'another token', between: () => client.setToken('other') },
    { name: 'another user', between: () => client.setCurrentUserId(8) },
    { name: 'a write', between: () => {}, second: { method: 'POST' } },
    { name: 'extra headers', between: () => {}, second: { headers: { 'X-A': '1' } } },
  ])('never shares a read with $name', async ({ between, second }) => {
    client.setToken('t');
    const { sent, reply } = heldFetch();
    const first = client.api('/x');
    between();
    const other = client.api('/x', second);
    reply({ status: 200, body: { n: 1 } });
    reply({ status: 200, body: { n: 2 } });
    expect([await first, await other]).toEqual([{ n: 1 }, { n: 2 }]);
    expect(sent).toHaveLength(2);
  });

  it.each([
    { name: 'in flight', start: () => void client.api('/x') },
    { name: 'read ahead', start: () => client.readPathAhead('/x') },
  ])('never hands a read started before a write to a read asked after it ($name)', async ({ start }) => {
    client.setToken('t');
    const { sent, reply } = heldFetch();
    start();
    const write = client.api('/x/1', { method: 'PUT', body: { done: true } });
    const after = client.api('/x');
    reply({ status: 200, body: { n: 'before the write' } });
    reply({ status: 200, body: {} });
    reply({ status: 200, body: { n: 'after the write' } });
    await write;
    expect(await after).toEqual({ n: 'after the write' });
    expect(sent).toHaveLength(3);
  });

  it.each<{ reply: Reply; kind: string }>([
    { reply: { status: 500, body: { error: '坏了' } }, kind: 'server' },
    { reply: 'network-failure', kind: 'offline' },
  ])('gives every sharer the failure ($kind)', async ({ reply, kind }) => {
    const held = heldFetch();
    const calls = [client.api('/nothing-cached'), client.api('/nothing-cached')];
    held.reply(reply);
    for (const call of calls) expect((await failureOf(call)).kind).toBe(kind);
    expect(held.sent).toHaveLength(1);
  });

  it('hands a read started ahead to the first identical read only, even after it was answered', async () => {
    client.setToken('t');
    const { sent, reply } = heldFetch();
    client.readPathAhead('/checkin/habits?date=2026-01-02');
    reply({ status: 200, body: { items: ['ahead'] } });
    await new Promise((resolve) => setTimeout(resolve, 0));
    // The answer ahead was cached like any other read.
    expect(JSON.parse(storage.getItem('tessel_cache:/checkin/habits?date=2026-01-02') ?? '{}').data).toEqual({
      items: ['ahead'],
    });

    expect(await client.api('/checkin/habits?date=2026-01-02')).toEqual({ items: ['ahead'] });
    const later = client.api('/checkin/habits?date=2026-01-02');
    reply({ status: 200, body: { items: ['fresh'] } });
    expect(await later).toEqual({ items: ['fresh'] });
    expect(sent).toHaveLength(2);
  });

  it('lets a read started ahead lapse when no screen takes it in time', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      const { sent, reply } = heldFetch();
      client.readPathAhead('/x');
      reply({ status: 200, body: { n: 1 } });
      await new Promise((resolve) => setTimeout(resolve, 0));
      vi.setSystemTime(Date.now() + 5001);
      const late = client.api('/x');
      reply({ status: 200, body: { n: 2 } });
      expect(await late).toEqual({ n: 2 });
      expect(sent).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('offline', () => {
  it.each<{
    name: string;
    method?: string;
    stored?: string;
    result: { data: unknown } | { message: string };
  }>([
    { name: 'read with a cached answer', stored: cacheEntry(5, { n: 1 }), result: { data: { n: 1 } } },
    { name: 'read with cached null data', stored: cacheEntry(5, null), result: { data: null } },
    { name: 'read with nothing cached', result: { message: '当前离线，且该界面尚无本地缓存' } },
    {
      name: 'read with a corrupt entry',
      stored: '{"ts":5,',
      result: { message: '当前离线，且该界面尚无本地缓存' },
    },
    {
      name: 'read with an entry lacking data',
      stored: '{"ts":5}',
      result: { message: '当前离线，且该界面尚无本地缓存' },
    },
    {
      name: 'write',
      method: 'PUT',
      stored: cacheEntry(5, { n: 1 }),
      result: { message: '当前离线，修改操作需要联网后重试' },
    },
  ])('network failure on a $name', async ({ method, stored, result }) => {
    if (stored) storage.setItem('tessel_cache:/h?d=1', stored);
    answer('network-failure');
    const call = client.api('/h?d=1', { method });
    if ('data' in result) await expect(call).resolves.toEqual(result.data);
    else expect(await failureOf(call)).toEqual({ kind: 'offline', message: result.message });
    expect(client.isOffline()).toBe(true);
  });

  it('turns off with the next answer of any kind', async () => {
    answer('network-failure');
    await client.api('/x').catch(() => {});
    expect(client.isOffline()).toBe(true);
    answer({ status: 500 });
    await client.api('/x').catch(() => {});
    expect(client.isOffline()).toBe(false);
  });

  it('notifies subscribers in order on each change only, past a failing one', async () => {
    const calls: string[] = [];
    client.subscribeOffline((v) => calls.push(`a${v}`));
    client.subscribeOffline(() => {
      throw new Error('broken subscriber');
    });
    const stopC = client.subscribeOffline((v) => calls.push(`c${v}`));

    answer('network-failure');
    await client.api('/x').catch(() => {});
    await client.api('/x').catch(() => {}); // already offline: nobody is told again
    window.dispatchEvent(new Event('online'));
    stopC();
    window.dispatchEvent(new Event('offline'));

    expect(calls).toEqual(['atrue', 'ctrue', 'afalse', 'cfalse', 'atrue']);
  });
});

describe('cache owner', () => {
  it.each<{ name: string; stored: string; currentUser: string | null }>([
    { name: "another user's entry", stored: cacheEntry(5, { n: 1 }, '8'), currentUser: USER },
    { name: 'an entry without an owner', stored: cacheEntry(5, { n: 1 }, null), currentUser: USER },
    { name: 'an entry while nobody is signed in', stored: cacheEntry(5, { n: 1 }, ''), currentUser: null },
  ])('never answers offline from $name', async ({ stored, currentUser }) => {
    storage.setItem('tessel_cache:/h', stored);
    client.setCurrentUserId(currentUser);
    answer('network-failure');
    expect(await failureOf(client.api('/h'))).toEqual({
      kind: 'offline',
      message: '当前离线，且该界面尚无本地缓存',
    });
    expect(client.cachedAt('/h')).toBeUndefined();
  });

  it('stores nothing for an answer that arrives after the user changed', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    vi.stubGlobal('fetch', async () => {
      await gate;
      return new Response('{"mine":"7"}', { status: 200 });
    });
    const call = client.api('/h');
    client.setCurrentUserId('8');
    release();
    await expect(call).resolves.toEqual({ mine: '7' });
    expect(storage.getItem('tessel_cache:/h')).toBeNull();
  });

  it("tells when the user's cached answer was received; an entry without a time still reads", async () => {
    storage.setItem('tessel_cache:/t', cacheEntry(1234, 'x'));
    storage.setItem('tessel_cache:/old', JSON.stringify({ uid: USER, data: 'y' }));
    expect([client.cachedAt('/t'), client.cachedAt('/old'), client.cachedAt('/none')]).toEqual([
      1234,
      undefined,
      undefined,
    ]);
    answer('network-failure');
    await expect(client.api('/old')).resolves.toBe('y');
  });
});

describe('cache limits', () => {
  const CACHE_TOTAL_LIMIT = 3 * 1024 * 1024;

  /** A cache entry whose stored value is exactly `size` units long. */
  function entryOfSize(ts: number, size: number): string {
    const shell = cacheEntry(ts, '').length;
    return cacheEntry(ts, 'x'.repeat(size - shell));
  }

  it('returns but never caches an answer above the entry limit, evicting nothing', async () => {
    storage.setItem('tessel_cache:/old', entryOfSize(1, CACHE_TOTAL_LIMIT));
    const big = { text: 'y'.repeat(600_000) };
    answer({ status: 200, body: big });
    await expect(client.api('/big')).resolves.toEqual(big);
    expect(storage.getItem('tessel_cache:/big')).toBeNull();
    expect(storage.getItem('tessel_cache:/old')).not.toBeNull();
  });

  it('evicts the oldest entries by ts until the new one fits', async () => {
    const small = 200 * 1024;
    // Insertion order differs from ts order on purpose; together they fill the limit.
    storage.setItem('tessel_cache:/c', entryOfSize(300, CACHE_TOTAL_LIMIT - 2 * small));
    storage.setItem('tessel_cache:/a', entryOfSize(100, small));
    storage.setItem('tessel_cache:/b', entryOfSize(200, small));
    storage.setItem('tessel_token', 't'.repeat(1000)); // not cache: never evicted

    answer({ status: 200, body: 'z'.repeat(300 * 1024) }); // /a alone does not make room
    await client.api('/new');
    expect(
      storage
        .keys()
        .filter((k) => k.startsWith('tessel_cache:'))
        .sort(),
    ).toEqual(['tessel_cache:/c', 'tessel_cache:/new']);
    expect(storage.getItem('tessel_token')).not.toBeNull();
  });

  it('evicts unreadable entries first, as if written at time 0', async () => {
    storage.setItem('tessel_cache:/broken', 'x'.repeat(CACHE_TOTAL_LIMIT / 2));
    storage.setItem('tessel_cache:/ok', entryOfSize(50, CACHE_TOTAL_LIMIT / 2));
    answer({ status: 200, body: [1] });
    await client.api('/n');
    expect(storage.getItem('tessel_cache:/broken')).toBeNull();
    expect(storage.getItem('tessel_cache:/ok')).not.toBeNull();
  });

  it('ignores a store that refuses the entry', async () => {
    const tiny = new FakeStorage(100);
    tiny.setItem('tessel_uid', USER);
    vi.stubGlobal('localStorage', tiny);
    answer({ status: 200, body: { list: 'q'.repeat(200) } });
    await expect(client.api('/r')).resolves.toEqual({ list: 'q'.repeat(200) });
    expect(tiny.keys()).toEqual(['tessel_uid']);
  });

  it('clearApiCache removes only cache entries', () => {
    storage.setItem('tessel_cache:/a', '1');
    storage.setItem('tessel_cache:/b?x', '2');
    storage.setItem('tessel_token', 't');
    storage.setItem('tessel_task_prefs', '{}');
    client.clearApiCache();
    expect(storage.keys().sort()).toEqual(['tessel_task_prefs', 'tessel_token', 'tessel_uid']);
  });
});

describe('session values', () => {
  it.each<{ id: string | number | null | undefined; stored: string | null }>([
    { id: 0, stored: '0' },
    { id: 42, stored: '42' },
    { id: 'u-1', stored: 'u-1' },
    { id: '', stored: null },
    { id: null, stored: null },
    { id: undefined, stored: null },
  ])('setCurrentUserId($id) stores $stored', ({ id, stored }) => {
    storage.setItem('tessel_uid', 'before');
    client.setCurrentUserId(id);
    expect(storage.getItem('tessel_uid')).toBe(stored);
    expect(client.getCurrentUserId()).toBe(stored ?? '');
  });

  it('stores and removes the token and the remember flag', () => {
    client.setToken('abc');
    client.setRememberFlag(true);
    expect([storage.getItem('tessel_token'), storage.getItem('tessel_remember')]).toEqual(['abc', '1']);
    client.setToken('');
    client.setRememberFlag(false);
    expect([client.getToken(), client.getRememberFlag(), storage.keys()]).toEqual([
      '',
      false,
      ['tessel_uid'],
    ]);
  });
});
