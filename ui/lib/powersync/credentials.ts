// The last good sync credentials, kept so that the local data keeps syncing
// by itself once the network is back even when the token request fails.
import { SYNC_CREDENTIALS_KEY } from '../../auth/session';
import { readItem, writeItem } from '../storage';

export interface SyncCredentials {
  endpoint: string;
  token: string;
}

export function storeCredentials(credentials: SyncCredentials, now = Date.now()): void {
  writeItem(SYNC_CREDENTIALS_KEY, JSON.stringify({ ...credentials, ts: now }));
}

/** The cached credentials, when they parse and name both an endpoint and a token. */
export function cachedCredentials(): SyncCredentials | null {
  const text = readItem(SYNC_CREDENTIALS_KEY);
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null) return null;
    const { endpoint, token } = value as { endpoint?: unknown; token?: unknown };
    if (typeof endpoint !== 'string' || typeof token !== 'string' || !endpoint || !token) return null;
    return { endpoint, token };
  } catch {
    return null;
  }
}
