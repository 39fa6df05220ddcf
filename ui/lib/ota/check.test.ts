// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeFetch, type Reply } from '../testing/fakeFetch';
import type { HostBridge } from '../host';
import { checkOtaUpdate } from './check';

vi.mock('../buildConfig', () => ({ APP_VERSION: '0.2.1', BUILD_ID: '20261026205624', API_BASE: '' }));

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  delete window.__TESSEL__;
});

function installHost(answers: Record<string, unknown | Error>) {
  const invoke = vi.fn(async (command: string) => {
    const answer = answers[command];
    if (answer instanceof Error) throw answer.message; // the updater rejects with plain text
    return answer;
  });
  window.__TESSEL__ = { invoke, listen: vi.fn(() => 1), unlisten: vi.fn() } satisfies HostBridge;
  return invoke;
}

function serve(routes: Record<string, Reply>) {
  const fake = fakeFetch(
    (request) => routes[new URL(request.url, 'http://page').pathname] ?? { status: 404 },
  );
  vi.stubGlobal('fetch', fake.fetch);
  return fake.sent;
}

const manifest = (version: string, sequence: number, extra: object = {}) => ({
  version,
  sequence,
  url: '/api/ota/bundles/x.tar.gz',
  signature: 'sig',
  min_binary_version: '0.2.1',
  ...extra,
});

const builtIn = { version: null, sequence: 0, binary_version: '0.2.1', active: false };

describe('inside the host, version mode', () => {
  it.each([
    { name: 'nothing published (204)', reply: { status: 204 }, reason: 'no_package' },
    { name: 'server error', reply: { status: 500, body: { error: 'x' } }, reason: 'no_package' },
    { name: 'network failure', reply: 'network-failure', reason: 'no_package' },
    { name: 'not JSON', reply: { status: 200, raw: '<html>' }, reason: 'no_package' },
    {
      name: 'manifest without a version',
      reply: { status: 200, body: { sequence: 9 } },
      reason: 'no_package',
    },
    {
      name: 'the running version',
      reply: { status: 200, body: manifest('0.2.1', 9) },
      reason: 'same_version',
    },
    {
      name: 'a larger sequence of an older line',
      reply: { status: 200, body: manifest('0.2.0', 99) },
      reason: 'same_version',
    },
  ] as const)('$name → $reason', async ({ reply, reason }) => {
    installHost({ hotswap_current_version: builtIn });
    const sent = serve({ '/api/ota/check/0': reply as Reply });
    const outcome = await checkOtaUpdate(false);
    expect(outcome).toMatchObject({ available: false, reason });
    expect(sent[0].url).toBe('/api/ota/check/0');
    expect(sent[0].headers.Authorization).toBeUndefined();
  });

  it('offers a higher version with the manifest members', async () => {
    installHost({ hotswap_current_version: builtIn });
    serve({
      '/api/ota/check/0': {
        status: 200,
        body: manifest('0.2.2', 1700000000000, {
          notes: '修复',
          commit: 'abcdef0123456789',
          bundle_size: 2048,
          build_id: '20240101080000',
        }),
      },
    });
    expect(await checkOtaUpdate(false)).toEqual({
      available: true,
      reason: 'ok',
      info: {
        version: '0.2.2',
        sequence: 1700000000000,
        build: '20240101080000',
        notes: '修复',
        commit: 'abcdef0123456789',
        mandatory: false,
        bundle_size: 2048,
      },
    });
  });

  it('compares with the active downloaded bundle, not the built-in version', async () => {
    installHost({
      hotswap_current_version: { version: '0.2.2', sequence: 5, binary_version: '0.2.1', active: true },
    });
    serve({ '/api/ota/check/0': { status: 200, body: manifest('0.2.2', 1700000000000) } });
    expect(await checkOtaUpdate(false)).toMatchObject({ available: false, reason: 'same_version' });
  });

  it('falls back to the built-in version when the version query fails, and builds the id from the sequence', async () => {
    installHost({ hotswap_current_version: new Error('internal state error: lock poisoned') });
    serve({ '/api/ota/check/0': { status: 200, body: manifest('0.2.2', 1700000000000) } });
    expect(await checkOtaUpdate(false)).toMatchObject({
      available: true,
      info: { build: '20231115061320', notes: '', commit: '', bundle_size: 0, mandatory: false },
    });
  });
});

describe('inside the host, sequence mode', () => {
  it('asks the updater and reads its answer', async () => {
    const invoke = installHost({
      hotswap_check: {
        available: true,
        version: '0.2.0',
        sequence: 1700000000000,
        notes: null,
        mandatory: true,
        bundle_size: 10,
      },
    });
    const sent = serve({});
    expect(await checkOtaUpdate(true)).toEqual({
      available: true,
      reason: 'ok',
      info: {
        version: '0.2.0',
        sequence: 1700000000000,
        build: '20231115061320',
        notes: '',
        mandatory: true,
        bundle_size: 10,
      },
    });
    expect(invoke).toHaveBeenCalledWith('hotswap_check', {});
    expect(sent).toEqual([]);
  });

  it('reports nothing to install with the answer, and passes a rejection on', async () => {
    const none = {
      available: false,
      version: null,
      sequence: null,
      notes: null,
      mandatory: null,
      bundle_size: null,
    };
    installHost({ hotswap_check: none });
    expect(await checkOtaUpdate(true)).toEqual({ available: false, reason: 'no_package', info: none });
    installHost({ hotswap_check: new Error('network error: refused') });
    await expect(checkOtaUpdate(true)).rejects.toThrow('network error: refused');
  });
});

describe('in a plain browser', () => {
  const web = (version: string | null, available = true) => ({
    available,
    version,
    sequence: 1700000000000,
    build_id: null,
    note: '说明',
    commit: null,
    size: 4096,
  });

  it.each([
    { name: 'an older server version, sequence mode', body: web('0.2.0'), dev: true, available: true },
    { name: 'an older server version, version mode', body: web('0.2.0'), dev: false, available: false },
    { name: 'the same version, sequence mode', body: web('0.2.1'), dev: true, available: false },
    { name: 'a newer version, version mode', body: web('0.3.0'), dev: false, available: true },
  ])('$name', async ({ body, dev, available }) => {
    serve({ '/api/ota/manifest-web': { status: 200, body } });
    const outcome = await checkOtaUpdate(dev);
    expect(outcome.available).toBe(available);
    expect(outcome.reason).toBe(available ? 'ok' : 'same_version');
    if (outcome.available) {
      expect(outcome.info).toEqual({
        version: body.version,
        sequence: 1700000000000,
        build: '20231115061320',
        notes: '说明',
        commit: '',
        mandatory: false,
        bundle_size: 4096,
      });
    }
  });

  it.each([
    { name: 'nothing published', reply: { status: 200, body: web(null, false) }, reason: 'no_package' },
    { name: 'server error', reply: { status: 502 }, reason: 'unsupported' },
    { name: 'network failure', reply: 'network-failure', reason: 'unsupported' },
    { name: 'not JSON', reply: { status: 200, raw: 'nope' }, reason: 'unsupported' },
  ] as const)('$name → $reason', async ({ reply, reason }) => {
    serve({ '/api/ota/manifest-web': reply as Reply });
    expect(await checkOtaUpdate(false)).toMatchObject({ available: false, reason });
  });
});
