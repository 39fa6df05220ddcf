// The only module that touches the desktop host's bridge. The host injects
// `window.__TESSEL__` before any page script runs; its absence means the UI
// runs in a plain browser.

export interface HostBridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(handle: number): void;
}

declare global {
  interface Window {
    __TESSEL__?: HostBridge;
  }
}

function bridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__TESSEL__;
}

export function isInHost(): boolean {
  return bridge() !== undefined;
}

function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason));
}

/** Runs a host command; rejects with an Error carrying the host's text. */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = bridge();
  if (!host) {
    throw new Error(`host command "${command}" needs the desktop host`);
  }
  try {
    return (await host.invoke(command, args)) as T;
  } catch (reason) {
    throw asError(reason);
  }
}

/**
 * Subscribes to a host event; resolves to the unsubscribe operation.
 * Outside the host nothing is ever delivered and unsubscribing does nothing.
 */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const host = bridge();
  if (!host) return () => {};
  const handle = host.listen(event, handler as (payload: unknown) => void);
  let subscribed = true;
  return () => {
    if (!subscribed) return;
    subscribed = false;
    host.unlisten(handle);
  };
}
