import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestDatabase, type SqliteTestDatabase } from '../testing/sqliteTestDatabase';
import { fakeFetch, type Reply, type SentRequest } from '../testing/fakeFetch';
import { FakeStorage } from '../testing/fakeStorage';
import { TesselConnector } from './connector';
import { AppSchema } from './schema';
import { buildUploadOps } from './uploadOps';

vi.mock('../navigation', () => ({ reloadAt: vi.fn() }));

let storage: FakeStorage;
let sent: SentRequest[];

function serve(reply: (request: SentRequest) => Reply) {
  const fake = fakeFetch(reply);
  sent = fake.sent;
  vi.stubGlobal('fetch', fake.fetch);
}

beforeEach(() => {
  storage = new FakeStorage();
  storage.setItem('tessel_token', 'api-token');
  storage.setItem('tessel_uid', '7');
  vi.stubGlobal('localStorage', storage);
});

describe('uploadData', () => {
  let db: SqliteTestDatabase;
  beforeEach(() => {
    db = openTestDatabase(AppSchema);
  });
  afterEach(() => db.close());

  const uploaded = () => JSON.parse(sent[0].body ?? '{}').ops as Record<string, unknown>[];

  it('sends every insert and update as the whole row at upload time, deletions as their own data', async () => {
    await db.execute('INSERT INTO Task (id, uuid, title, status, sortOrder) VALUES (?, ?, ?, ?, ?)', [
      't1',
      't1',
      'draft',
      'todo',
      0,
    ]);
    await db.execute('UPDATE Task SET title = ? WHERE id = ?', ['better', 't1']);
    await db.execute('UPDATE Task SET status = ? WHERE id = ?', ['doing', 't1']);
    await db.execute('INSERT INTO TaskTag (id, uuid, taskId, name) VALUES (?, ?, ?, ?)', [
      'g1',
      'u1',
      't1',
      'x',
    ]);
    await db.execute('DELETE FROM TaskTag WHERE id = ?', ['g1']);
    serve(() => ({ status: 200, body: { results: [] } }));

    await new TesselConnector('').uploadData(db);

    expect(sent.map((r) => `${r.method} ${r.url} ${r.headers.Authorization}`)).toEqual([
      'POST /api/powersync/upload Bearer api-token',
    ]);
    const wholeRow = await db.get('SELECT * FROM Task WHERE id = ?', ['t1']);
    expect(wholeRow).toMatchObject({ id: 't1', title: 'better', status: 'doing', number: null });
    expect(uploaded()).toEqual([
      { id: '0', table: 'Task', op: 'PUT', uuid: 't1', data: wholeRow },
      { id: '1', table: 'Task', op: 'PUT', uuid: 't1', data: wholeRow },
      { id: '2', table: 'Task', op: 'PUT', uuid: 't1', data: wholeRow },
      { id: '3', table: 'TaskTag', op: 'PUT', uuid: 'g1', data: { uuid: 'u1', taskId: 't1', name: 'x' } },
      { id: '4', table: 'TaskTag', op: 'DELETE', uuid: 'g1', data: {} },
    ]);
    expect(await db.getCrudBatch()).toBeNull();
  });

  it.each([
    ['results missing', {}, false],
    ['all ok', { results: [{ ok: true }] }, false],
    ['one refused', { results: [{ ok: true }, { id: '1', ok: false, error: '无权修改该项目的数据' }] }, true],
  ])('completes the batch when %s, logging refused entries', async (_, answer, logs) => {
    await db.execute('INSERT INTO TaskTag (id, name) VALUES (?, ?)', ['g1', 'a']);
    await db.execute('INSERT INTO TaskTag (id, name) VALUES (?, ?)', ['g2', 'b']);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    serve(() => ({ status: 200, body: answer }));

    await new TesselConnector('').uploadData(db);

    expect(await db.getCrudBatch()).toBeNull();
    if (logs) {
      expect(warn).toHaveBeenCalledWith('[powersync] upload 部分失败:', [
        { id: '1', ok: false, error: '无权修改该项目的数据' },
      ]);
    } else {
      expect(warn).not.toHaveBeenCalled();
    }
  });

  it.each([
    ['offline', 'network-failure' as const, '当前离线，修改操作需要联网后重试'],
    ['a server error', { status: 500, body: { error: '服务器内部错误' } }, '服务器内部错误'],
  ])('keeps the batch queued and fails when %s', async (_, reply, message) => {
    await db.execute('INSERT INTO TaskTag (id, name) VALUES (?, ?)', ['g1', 'a']);
    serve(() => reply);
    await expect(new TesselConnector('').uploadData(db)).rejects.toThrow(message);
    expect(db.changeQueue()).toHaveLength(1);
  });

  it('sends nothing when the queue is empty', async () => {
    serve(() => ({ status: 200, body: {} }));
    await new TesselConnector('').uploadData(db);
    expect(sent).toEqual([]);
  });

  it('keeps the change data when the row cannot be read', async () => {
    const reader = { getOptional: vi.fn().mockRejectedValue(new Error('locked')) };
    const ops = await buildUploadOps(
      [{ op: 'PATCH', table: 'Task', id: 't1', opData: { title: 'x' } }],
      reader,
    );
    expect(ops).toEqual([{ id: '0', table: 'Task', op: 'PUT', uuid: 't1', data: { title: 'x' } }]);
  });
});

describe('fetchCredentials', () => {
  const cached = '{"endpoint":"http://cached:1","token":"old","ts":5,"uid":"7"}';
  const cases: {
    name: string;
    token?: string;
    override?: string;
    cache?: string;
    reply: Reply;
    result: unknown;
    stored?: { endpoint: string; token: string };
  }[] = [
    { name: 'signed out', token: '', reply: { status: 200, body: {} }, result: null },
    {
      name: 'the backend answers',
      reply: { status: 200, body: { token: 'ps', endpoint: 'http://127.0.0.1:3001' } },
      result: { endpoint: 'http://127.0.0.1:3001', token: 'ps' },
      stored: { endpoint: 'http://127.0.0.1:3001', token: 'ps' },
    },
    {
      name: 'the build overrides the endpoint',
      override: 'https://sync.example/',
      reply: { status: 200, body: { token: 'ps', endpoint: 'http://internal:9' } },
      result: { endpoint: 'https://sync.example', token: 'ps' },
      stored: { endpoint: 'https://sync.example', token: 'ps' },
    },
    {
      name: 'the answer lacks an endpoint',
      cache: cached,
      reply: { status: 200, body: { token: 'ps' } },
      result: { endpoint: '', token: 'ps' },
    },
    {
      name: 'offline with cached credentials',
      cache: cached,
      reply: 'network-failure',
      result: { endpoint: 'http://cached:1', token: 'old' },
    },
    {
      name: 'refused with cached credentials',
      cache: cached,
      reply: { status: 503 },
      result: { endpoint: 'http://cached:1', token: 'old' },
    },
    { name: 'offline without cached credentials', reply: 'network-failure', result: null },
    {
      name: "offline with another user's credentials",
      cache: cached.replace('"7"', '"8"'),
      reply: 'network-failure',
      result: null,
    },
    {
      name: 'offline with credentials of nobody',
      cache: '{"endpoint":"http://cached:1","token":"old","ts":5}',
      reply: 'network-failure',
      result: null,
    },
    { name: 'offline with a damaged cache', cache: '{"token":"old"', reply: 'network-failure', result: null },
    {
      name: 'offline with half a cache',
      cache: '{"endpoint":"","token":"old"}',
      reply: 'network-failure',
      result: null,
    },
  ];

  it.each(cases)('$name', async ({ token, override, cache, reply, result, stored }) => {
    if (token !== undefined) storage.setItem('tessel_token', token);
    if (cache) storage.setItem('tessel_ps_cred', cache);
    serve(() => reply);
    vi.spyOn(Date, 'now').mockReturnValue(1234);

    expect(await new TesselConnector(override ?? '').fetchCredentials()).toEqual(result);

    if (token === '') expect(sent).toEqual([]);
    else expect(sent.map((r) => `${r.method} ${r.url}`)).toEqual(['POST /api/powersync/token']);
    // Good credentials replace the cache; anything else leaves it as it was.
    const expected = stored ? JSON.stringify({ ...stored, ts: 1234, uid: '7' }) : (cache ?? null);
    expect(storage.getItem('tessel_ps_cred')).toBe(expected);
  });
});
