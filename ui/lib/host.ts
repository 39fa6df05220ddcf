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

/**
 * What went wrong with a host command. The host's own kinds come first; the
 * rest are the updater's. Code branches on these, users read the message.
 */
export const HOST_ERROR_KINDS = [
  'unavailable',
  'forbidden',
  'unknown_command',
  'invalid_arguments',
  'command_failed',
  'network',
  'http_status',
  'too_large',
  'signature',
  'extraction',
  'manifest',
  'version',
  'configuration',
  'no_pending',
  'not_downloaded',
  'insecure_url',
  'io',
  'serialization',
  'internal',
] as const;

export type HostErrorKind = (typeof HOST_ERROR_KINDS)[number];

/** A rejected host command: the host's kind and its text, unchanged. */
export class HostError extends Error {
  readonly kind: HostErrorKind;

  constructor(kind: HostErrorKind, message: string) {
    super(message);
    this.name = 'HostError';
    this.kind = kind;
  }
}

function isHostErrorKind(value: unknown): value is HostErrorKind {
  return typeof value === 'string' && (HOST_ERROR_KINDS as readonly string[]).includes(value);
}

function asHostError(reason: unknown): HostError {
  const message = reason instanceof Error ? reason.message : String(reason);
  const kind = (reason as { kind?: unknown } | null)?.kind;
  // A kind this build does not know yet still fails, just without a name.
  return new HostError(isHostErrorKind(kind) ? kind : 'command_failed', message);
}

/** Runs a host command; rejects with a HostError carrying the host's kind and text. */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = bridge();
  if (!host) {
    throw new HostError('unavailable', `host command "${command}" needs the desktop host`);
  }
  try {
    return (await host.invoke(command, args)) as T;
  } catch (reason) {
    throw asHostError(reason);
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
