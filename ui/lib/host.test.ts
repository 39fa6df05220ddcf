// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, isInHost, listen, type HostBridge } from './host';

afterEach(() => {
  delete window.__TESSEL__;
});

describe('outside the host', () => {
  it('rejects commands with a clear error and never delivers events', async () => {
    expect(isInHost()).toBe(false);
    await expect(invoke('hotswap_check')).rejects.toThrow(
      'host command "hotswap_check" needs the desktop host',
    );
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
    { name: 'an Error', reason: new Error('update not downloaded yet') },
    { name: 'plain text', reason: 'update not downloaded yet' },
  ])('rejects with an Error carrying the host text when the host rejects with $name', async ({ reason }) => {
    installBridge({ invoke: () => Promise.reject(reason) });
    const error = await invoke('hotswap_activate').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe('update not downloaded yet');
  });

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
