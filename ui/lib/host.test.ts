// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { HostError, invoke, isInHost, listen, type HostBridge } from './host';

afterEach(() => {
  delete window.__TESSEL__;
});

describe('outside the host', () => {
  it('rejects commands with a clear error and never delivers events', async () => {
    expect(isInHost()).toBe(false);
    const error = await invoke('hotswap_check').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(HostError);
    expect(error).toMatchObject({
      kind: 'unavailable',
      message: 'host command "hotswap_check" needs the desktop host',
    });
    const stop = await listen('hotswap://lifecycle', () => {});
    expect(stop).not.toThrow();
  });
});

describe('inside the host', () => {
  function installBridge(overrides: Partial<HostBridge> = {}) {
    const bridge: HostBridge = {
      invoke: vi.fn(async () => ({ ok: true })),
      listen: vi.fn(() => 41),
      unlisten: vi.fn(),
      ...overrides,
    };
    window.__TESSEL__ = bridge;
    return bridge;
  }

  it('passes commands and answers through', async () => {
    const bridge = installBridge();
    expect(isInHost()).toBe(true);
    await expect(invoke('dock_drag_move', { dx: 3, dy: -1 })).resolves.toEqual({ ok: true });
    await invoke('dock_click');
    expect(vi.mocked(bridge.invoke).mock.calls).toEqual([
      ['dock_drag_move', { dx: 3, dy: -1 }],
      ['dock_click', {}],
    ]);
  });

  it.each([
    {
      name: 'an Error with a kind',
      reason: Object.assign(new Error('update not downloaded yet'), { kind: 'not_downloaded' }),
      kind: 'not_downloaded',
    },
    {
      name: 'an Error of an unknown kind',
      reason: Object.assign(new Error('update not downloaded yet'), { kind: 'x' }),
      kind: 'command_failed',
    },
    {
      name: 'an Error without a kind',
      reason: new Error('update not downloaded yet'),
      kind: 'command_failed',
    },
    { name: 'plain text', reason: 'update not downloaded yet', kind: 'command_failed' },
  ])(
    'rejects with a HostError keeping the host text when the host rejects with $name',
    async ({ reason, kind }) => {
      installBridge({ invoke: () => Promise.reject(reason) });
      const error = await invoke('hotswap_activate').catch((e: unknown) => e);
      expect(error).toBeInstanceOf(HostError);
      expect(error).toBeInstanceOf(Error);
      expect(error).toMatchObject({ kind, message: 'update not downloaded yet' });
    },
  );

  it('unsubscribes with the handle exactly once', async () => {
    const bridge = installBridge();
    const handler = () => {};
    const stop = await listen('hotswap://download-progress', handler);
    expect(bridge.listen).toHaveBeenCalledWith('hotswap://download-progress', handler);
    stop();
    stop();
    expect(vi.mocked(bridge.unlisten).mock.calls).toEqual([[41]]);
  });
});
