import { beforeEach, expect, it, vi } from 'vitest';
import { FakeStorage } from '../../lib/testing/fakeStorage';
import { fakeFetch, type Reply } from '../../lib/testing/fakeFetch';
import { ApiError } from '../apiError';
import { mihomeApi } from './mihomeApi';

beforeEach(() => {
  vi.stubGlobal('localStorage', new FakeStorage());
});

// The QR image is fetched past `api`, so it classifies its own failures.
it.each<{ reply: Reply; kind: string; message: string }>([
  { reply: 'network-failure', kind: 'offline', message: 'Failed to fetch' },
  { reply: { status: 401, body: { error: '未登录' } }, kind: 'unauthorised', message: '未登录' },
  {
    reply: { status: 409, body: { error: '没有进行中的授权' } },
    kind: 'refused',
    message: '没有进行中的授权',
  },
  { reply: { status: 502, raw: '<html>' }, kind: 'server', message: '二维码加载失败 (502)' },
])('a failed QR image read is $kind: $message', async ({ reply, kind, message }) => {
  vi.stubGlobal('fetch', fakeFetch(() => reply).fetch);
  const error = await mihomeApi.qrImage().catch((e: unknown) => e);
  expect(error).toBeInstanceOf(ApiError);
  expect({ kind: (error as ApiError).kind, message: (error as ApiError).message }).toEqual({ kind, message });
});
