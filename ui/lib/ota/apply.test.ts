// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostBridge } from '../host';
import { APPLY_BROWSER_ONLY, applyOtaUpdate, rollbackOta, ROLLBACK_BROWSER_ONLY } from './apply';

type Emit = (event: string, payload: unknown) => void;

/** A bridge whose commands run `script` with an emitter for the subscribed events. */
function installHost(script: (command: string, emit: Emit) => unknown) {
  const handlers = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let next = 1;
  const emit: Emit = (event, payload) => {
    for (const entry of handlers.values()) if (entry.event === event) entry.handler(payload);
  };
  const bridge: HostBridge = {
    invoke: vi.fn(async (command: string) => script(command, emit)),
    listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
      handlers.set(next, { event, handler });
      return next++;
    }),
    unlisten: vi.fn((handle: number) => void handlers.delete(handle)),
  };
  window.__TESSEL__ = bridge;
  return { bridge, handlers };
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  delete window.__TESSEL__;
});

describe('applyOtaUpdate', () => {
  it('checks, applies, reports progress and unsubscribes', async () => {
    const { bridge, handlers } = installHost((command, emit) => {
      if (command === 'hotswap_check') return { available: true };
      emit('hotswap://download-progress', { downloaded: 512000, total: 1024000 });
      emit('hotswap://download-progress', { downloaded: 1024000, total: null });
      emit('hotswap://lifecycle', { event: 'apply', version: '0.2.2', sequence: 5 });
      return '0.2.2';
    });
    const progress: Array<[number, number]> = [];
    await expect(applyOtaUpdate((received, total) => progress.push([received, total]))).resolves.toBe(
      '0.2.2',
    );
    expect(vi.mocked(bridge.invoke).mock.calls.map(([command]) => command)).toEqual([
      'hotswap_check',
      'hotswap_apply',
    ]);
    expect(progress).toEqual([
      [512000, 1024000],
      [1024000, 0],
    ]);
    expect(handlers.size).toBe(0);
  });

  it.each([
    {
      name: 'a failed download names the updater error once',
      script: (command: string, emit: Emit) => {
        if (command === 'hotswap_check') return {};
        emit('hotswap://lifecycle', {
          event: 'download-error',
          version: '0.2.2',
          sequence: 5,
          error: 'HTTP 404: bundle download failed',
        });
        throw 'HTTP 404: bundle download failed';
      },
      message: '升级失败 (HTTP 404: bundle download failed)',
    },
    {
      name: 'a failed check inside the apply',
      script: (_command: string, emit: Emit) => {
        emit('hotswap://lifecycle', { event: 'check-error', error: 'network error: refused' });
        throw 'network error: refused';
      },
      message: '升级失败 (network error: refused)',
    },
    {
      name: 'a failed activation',
      script: (command: string, emit: Emit) => {
        if (command === 'hotswap_check') return {};
        emit('hotswap://lifecycle', { event: 'apply-error', error: 'I/O error: disk full' });
        throw 'I/O error: disk full';
      },
      message: '升级失败 (I/O error: disk full)',
    },
    {
      name: 'a refusal without a lifecycle event keeps its own text',
      script: (command: string) => {
        if (command === 'hotswap_check') return {};
        throw 'no pending update — call check first';
      },
      message: '升级失败 (no pending update — call check first)',
    },
    {
      name: 'a rejection without any text',
      script: () => {
        throw new Error('');
      },
      message: '升级失败',
    },
  ])('$name', async ({ script, message }) => {
    const { handlers } = installHost(script);
    const error = await applyOtaUpdate(() => {}).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(message);
    expect((error as Error).cause).toBeDefined();
    expect(handlers.size).toBe(0);
  });

  it('goes on without progress when the host cannot subscribe', async () => {
    installHost(() => '0.2.2');
    vi.mocked(window.__TESSEL__!.listen).mockImplementation(() => {
      throw new Error('no events');
    });
    await expect(applyOtaUpdate(() => {})).resolves.toBe('0.2.2');
  });
});

describe('outside the host', () => {
  it('refuses to apply or roll back with the desktop-only words', async () => {
    await expect(applyOtaUpdate()).rejects.toThrow(APPLY_BROWSER_ONLY);
    await expect(rollbackOta()).rejects.toThrow(ROLLBACK_BROWSER_ONLY);
  });
});
