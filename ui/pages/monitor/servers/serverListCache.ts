import type { ServerItem } from '../../../api/monitor';

// The last server list received, for the whole interface: it outlives the
// screen and a sign-out, and goes only with a reload of the interface.
let cached: ServerItem[] | null = null;

export function cachedServers(): ServerItem[] | null {
  return cached;
}

export function cacheServers(items: ServerItem[]): void {
  cached = items;
}

/** For tests: start as a freshly loaded interface. */
export function forgetCachedServers(): void {
  cached = null;
}
