// Local cache of successful GET answers, so a screen seen once still shows
// its last data while the network is down. Sizes are value lengths in UTF-16
// code units, the way the key-value store measures them.
//
// Every entry is stamped with the id of the user it was read for and only
// that user reads it back: a session can end without a sign-out (a rejected
// token), and the next user of the device must never see the last one's data.
import { keysWithPrefix, readItem, removeItem, writeItem } from '../lib/storage';

export const CACHE_PREFIX = 'tessel_cache:';
export const CACHE_TOTAL_LIMIT = 3 * 1024 * 1024;
export const CACHE_ENTRY_LIMIT = 512 * 1024;

interface CacheEntry {
  /** When the answer was received, in ms since 1970. */
  ts: number;
  /** The user the answer was read for. */
  uid: string;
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

/** The entry of a path when it is usable and belongs to `owner`; entries without an owner belong to nobody. */
function ownedEntry(path: string, owner: string): Partial<CacheEntry> | undefined {
  if (owner === '') return undefined;
  const entry = parseEntry(readItem(CACHE_PREFIX + path));
  if (entry === undefined || !Object.prototype.hasOwnProperty.call(entry, 'data')) return undefined;
  return entry.uid === owner ? entry : undefined;
}

/** The answer cached for `owner`; `found` is false when nothing usable of theirs is stored. */
export function readCache(path: string, owner: string): { found: boolean; data?: unknown } {
  const entry = ownedEntry(path, owner);
  return entry === undefined ? { found: false } : { found: true, data: entry.data };
}

/** When `owner`'s cached answer for the path was received; undefined when none is stored or it carries no time. */
export function cacheReceivedAt(path: string, owner: string): number | undefined {
  const ts = ownedEntry(path, owner)?.ts;
  return typeof ts === 'number' && Number.isFinite(ts) ? ts : undefined;
}

/** Stores an answer read for `owner`, evicting the oldest entries first; failures are ignored. */
export function writeCache(path: string, data: unknown, owner: string, now = Date.now()): void {
  if (owner === '') return;
  let text: string;
  try {
    text = JSON.stringify({ ts: now, uid: owner, data } satisfies CacheEntry);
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

/** Removes every entry that `owner` cannot read (another user's, or nobody's). */
export function clearApiCacheExcept(owner: string): void {
  for (const key of keysWithPrefix(CACHE_PREFIX)) {
    if (owner === '' || parseEntry(readItem(key))?.uid !== owner) removeItem(key);
  }
}
