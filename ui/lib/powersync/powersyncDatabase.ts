// The process's PowerSync database: the file `tessel-powersync.db` with
// AppSchema, in the storage the web view supports best. Multi-tab mode stays
// off: it needs SharedWorker, which WebKitGTK cannot use from the app's
// scheme; the database runs in a dedicated worker.
import { PowerSyncDatabase, WASQLiteVFS } from '@powersync/web';
import { AppSchema, DATABASE_FILE_NAME } from './schema';
import { chooseStorage, type StorageKind } from './storageChoice';
import { clearPendingUploadsIf } from './syncMarks';
import { createSyncStore } from './syncStore';

const VFS_OF: Record<StorageKind, WASQLiteVFS> = {
  indexeddb: WASQLiteVFS.IDBBatchAtomicVFS,
  opfs: WASQLiteVFS.OPFSCoopSyncVFS,
};

async function openPowersyncDatabase(): Promise<PowerSyncDatabase> {
  const storage = await chooseStorage(DATABASE_FILE_NAME);
  const db = new PowerSyncDatabase({
    schema: AppSchema,
    database: {
      dbFilename: DATABASE_FILE_NAME,
      vfs: VFS_OF[storage],
      enableMultiTabs: false,
      disableSSRWarning: true,
    },
  });
  await db.init();
  forgetPendingMarkOnceUploaded(db);
  return db;
}

/** The next start connects at once only while changes still wait to upload. */
function forgetPendingMarkOnceUploaded(db: PowerSyncDatabase): void {
  const check = () =>
    void clearPendingUploadsIf(async () => (await db.getUploadQueueStats()).count === 0).catch(() => {
      // the database is closing; the mark stays, which is the safe side
    });
  check();
  db.registerListener({ statusChanged: check });
}

export const syncStore = createSyncStore(openPowersyncDatabase);

export const { getPowersyncDb, connectPowersync, disconnectAndClearPowersync } = syncStore;
