// The one local database of the process and its life cycle: created on first
// use, connected for the signed-in user with a fresh connector, disconnected
// and wiped at sign-out. The database itself is opened by `open`, so tests can pass a fake.
import { readItem, writeItem } from '../storage';
import { TesselConnector } from './connector';
import { CONNECT_FAILED, forgetSyncMarks, holdsSyncedData, SYNC_OWNER_KEY } from './syncMarks';

export { CONNECT_FAILED, SYNC_OWNER_KEY };

/** What the life cycle needs of the sync client's database. */
export interface SyncDatabase {
  connect(connector: TesselConnector): Promise<void>;
  disconnectAndClear(): Promise<void>;
}

export interface SyncStore<D extends SyncDatabase> {
  /** The database, opening it on first use. */
  getPowersyncDb(): Promise<D>;
  /** Starts connecting with a new connector without waiting for the connection. */
  connectPowersync(): Promise<D>;
  /**
   * Disconnects and deletes all local rows and queued changes. Opens the
   * database for that only when it holds someone's data. Never fails.
   */
  disconnectAndClearPowersync(): Promise<void>;
  /** connectPowersync for this user, wiping first what another user left behind. */
  connectForUser(userId: string): Promise<D>;
}

export function createSyncStore<D extends SyncDatabase>(open: () => Promise<D>): SyncStore<D> {
  let database: Promise<D> | null = null;

  const getPowersyncDb = () => {
    if (!database) {
      database = open();
      // A failed open is retried by the next caller.
      database.catch(() => {
        database = null;
      });
    }
    return database;
  };

  const connectPowersync = async () => {
    const db = await getPowersyncDb();
    db.connect(new TesselConnector()).catch((error: unknown) => console.error(CONNECT_FAILED, error));
    return db;
  };

  const disconnectAndClearPowersync = async () => {
    if (!database && !holdsSyncedData()) return;
    try {
      await (await getPowersyncDb()).disconnectAndClear();
      // Only once the data is gone: otherwise the next user's sign-in wipes it.
      forgetSyncMarks();
    } catch {
      // the wipe is best effort; sign-out goes on
    }
  };

  const connectForUser = async (userId: string) => {
    const owner = readItem(SYNC_OWNER_KEY);
    if (owner !== null && owner !== userId) await (await getPowersyncDb()).disconnectAndClear();
    writeItem(SYNC_OWNER_KEY, userId);
    return connectPowersync();
  };

  return { getPowersyncDb, connectPowersync, disconnectAndClearPowersync, connectForUser };
}
