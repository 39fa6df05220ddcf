// The last good sync credentials, kept so that the local data keeps syncing
// by itself once the network is back even when the token request fails.
// They are stamped with their user and handed only to that user: a session
// that ended without a sign-out must not stream its data to the next one.
import { readItem, removeItem, writeItem } from '../storage';

/** Cached sync credentials of the sync store. */
export const SYNC_CREDENTIALS_KEY = 'tessel_ps_cred';

export interface SyncCredentials {
  endpoint: string;
  token: string;
}

interface StoredCredentials extends SyncCredentials {
  ts: number;
  uid: string;
}

function parseStored(): Partial<StoredCredentials> | null {
  const text = readItem(SYNC_CREDENTIALS_KEY);
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null ? (value as Partial<StoredCredentials>) : null;
  } catch {
    return null;
  }
}

/** Keeps the credentials of `owner`; nothing is kept for nobody. */
export function storeCredentials(credentials: SyncCredentials, owner: string, now = Date.now()): void {
  if (owner === '') return;
  const stored: StoredCredentials = { ...credentials, ts: now, uid: owner };
  writeItem(SYNC_CREDENTIALS_KEY, JSON.stringify(stored));
}

/** `owner`'s cached credentials, when they parse and name both an endpoint and a token. */
export function cachedCredentials(owner: string): SyncCredentials | null {
  const value = parseStored();
  if (value === null || owner === '' || value.uid !== owner) return null;
  const { endpoint, token } = value;
  if (typeof endpoint !== 'string' || typeof token !== 'string' || !endpoint || !token) return null;
  return { endpoint, token };
}

/** Removes cached credentials that are not `owner`'s. */
export function forgetCredentialsExcept(owner: string): void {
  const value = parseStored();
  if (owner === '' || value?.uid !== owner) removeItem(SYNC_CREDENTIALS_KEY);
}
