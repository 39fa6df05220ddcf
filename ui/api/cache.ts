// Local cache of successful GET answers, so a screen seen once still shows
// its last data while the network is down. Sizes are value lengths in UTF-16
// code units, the way the key-value store measures them.
import { keysWithPrefix, readItem, removeItem, writeItem } from '../lib/storage';

export const CACHE_PREFIX = 'tessel_cache:';
export const CACHE_TOTAL_LIMIT = 3 * 1024 * 1024;
export const CACHE_ENTRY_LIMIT = 512 * 1024;

interface CacheEntry {
  ts: number;
  data: unknown;
}

function parseEntry(text: string | null): Partial<CacheEntry> | undefined {
  if (text === null) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null ? (value as Partial<CacheEntry>) : undefined;
  } catch {
    return undefined;
  }
}

/** The cached answer for a path; `found` is false when nothing usable is stored. */
export function readCache(path: string): { found: boolean; data?: unknown } {
  const entry = parseEntry(readItem(CACHE_PREFIX + path));
  if (entry === undefined || !Object.prototype.hasOwnProperty.call(entry, 'data')) {
    return { found: false };
  }
  return { found: true, data: entry.data };
}

/** Stores an answer, evicting the oldest entries first; failures are ignored. */
export function writeCache(path: string, data: unknown, now = Date.now()): void {
  let text: string;
  try {
    text = JSON.stringify({ ts: now, data } satisfies CacheEntry);
  } catch {
    return;
  }
  if (text.length > CACHE_ENTRY_LIMIT) return;

  const entries = keysWithPrefix(CACHE_PREFIX).map((key) => {
    const value = readItem(key) ?? '';
    const ts = parseEntry(value)?.ts;
    return { key, size: value.length, ts: typeof ts === 'number' && Number.isFinite(ts) ? ts : 0 };
  });
  entries.sort((a, b) => a.ts - b.ts);
  let used = entries.reduce((sum, entry) => sum + entry.size, 0);
  for (const entry of entries) {
    if (used + text.length <= CACHE_TOTAL_LIMIT) break;
    removeItem(entry.key);
    used -= entry.size;
  }
  writeItem(CACHE_PREFIX + path, text);
}

export function clearApiCache(): void {
  for (const key of keysWithPrefix(CACHE_PREFIX)) removeItem(key);
}
