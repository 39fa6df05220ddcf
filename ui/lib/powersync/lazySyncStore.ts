// The sync client (≈150 KB of script, plus its worker and wasm) loads on the
// first use that needs the local database (the task tab, the data export), or
// at sign-in when changes of an earlier run still wait to upload; never with
// the first screen.
import type { PowerSyncDatabase } from '@powersync/web';
import { getCurrentUserId } from '../../api/sessionValues';
import { CONNECT_FAILED, holdsSyncedData } from './syncMarks';

type StoreModule = typeof import('./powersyncDatabase');

let loading: Promise<StoreModule> | null = null;

function load(): Promise<StoreModule> {
  loading ??= import('./powersyncDatabase');
  return loading;
}

export async function getPowersyncDb(): Promise<PowerSyncDatabase> {
  return (await load()).getPowersyncDb();
}

export async function connectPowersync(): Promise<PowerSyncDatabase> {
  return (await load()).connectPowersync();
}

export async function connectForUser(userId: string): Promise<PowerSyncDatabase> {
  return (await load()).syncStore.connectForUser(userId);
}

type Watcher = (db: PowerSyncDatabase | null) => void;

let session: { userId: string; db: Promise<PowerSyncDatabase> } | null = null;
const watchers = new Set<Watcher>();

function tell(db: PowerSyncDatabase | null): void {
  for (const watcher of watchers) watcher(db);
}

/**
 * The database connected for the signed-in user, loading, opening and
 * connecting it on the first call of the session. Without a user it is only
 * opened.
 */
export function openForSession(): Promise<PowerSyncDatabase> {
  const userId = getCurrentUserId();
  if (!userId) return getPowersyncDb();
  if (session?.userId !== userId) {
    const db = connectForUser(userId);
    const current = { userId, db };
    session = current;
    db.then(
      (opened) => {
        if (session === current) tell(opened);
      },
      (error: unknown) => {
        // the next use tries again
        if (session === current) session = null;
        console.error(CONNECT_FAILED, error);
      },
    );
  }
  return session.db;
}

/** Calls `watcher` with the session's database once it is connected, and with null when it is wiped. */
export function watchSessionDatabase(watcher: Watcher): () => void {
  watchers.add(watcher);
  return () => watchers.delete(watcher);
}

/**
 * Disconnects and wipes the local database, loading the client for that only
 * when the database holds someone's data.
 */
export async function disconnectAndClearPowersync(): Promise<void> {
  const hadSession = session !== null;
  session = null;
  if (hadSession) tell(null);
  if (loading || holdsSyncedData()) await (await load()).disconnectAndClearPowersync();
}
