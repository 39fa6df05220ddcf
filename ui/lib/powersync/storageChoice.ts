// Where the local database lives, decided by what the web view can do: OPFS
// (much faster) where synchronous access handles work, as in Chromium;
// IndexedDB otherwise, as in WebKitGTK. Once a database exists its storage is
// kept for good: the choice is remembered, and an existing database is found
// in either storage, so a probe that fails or times out once can never open
// a new empty database and strand the old one with its unsynced changes.
import { readItem, writeItem } from '../storage';

export type StorageKind = 'indexeddb' | 'opfs';

/** The storage of this device's database; it outlives sign-outs like the database file does. */
export const STORAGE_CHOICE_KEY = 'tessel_db_storage';

const PROBE_TIMEOUT_MS = 3000;

export interface StorageEnvironment {
  remembered(): StorageKind | null;
  remember(kind: StorageKind): void;
  hasIndexedDbDatabase(name: string): Promise<boolean>;
  hasOpfsDatabase(name: string): Promise<boolean>;
  opfsSyncHandlesWork(): Promise<boolean>;
}

export async function chooseStorage(
  fileName: string,
  env: StorageEnvironment = browserEnvironment,
): Promise<StorageKind> {
  const kind = env.remembered() ?? (await detectStorage(fileName, env));
  env.remember(kind);
  return kind;
}

async function detectStorage(fileName: string, env: StorageEnvironment): Promise<StorageKind> {
  if (await env.hasIndexedDbDatabase(fileName)) return 'indexeddb';
  if (await env.hasOpfsDatabase(fileName)) return 'opfs';
  if (await env.opfsSyncHandlesWork()) return 'opfs';
  return 'indexeddb';
}

const browserEnvironment: StorageEnvironment = {
  remembered() {
    const kind = readItem(STORAGE_CHOICE_KEY);
    return kind === 'indexeddb' || kind === 'opfs' ? kind : null;
  },

  remember(kind) {
    writeItem(STORAGE_CHOICE_KEY, kind);
  },

  async hasIndexedDbDatabase(name) {
    try {
      const databases = await globalThis.indexedDB?.databases?.();
      return (databases ?? []).some((database) => database.name === name);
    } catch {
      return false;
    }
  },

  async hasOpfsDatabase(name) {
    try {
      await (await navigator.storage.getDirectory()).getFileHandle(name);
      return true;
    } catch {
      return false;
    }
  },

  opfsSyncHandlesWork() {
    if (typeof Worker === 'undefined' || typeof navigator.storage?.getDirectory !== 'function') {
      return Promise.resolve(false);
    }
    return new Promise<boolean>((resolve) => {
      let worker: Worker;
      try {
        worker = new Worker(new URL('./opfsProbe.worker.ts', import.meta.url), { type: 'module' });
      } catch {
        resolve(false);
        return;
      }
      const finish = (works: boolean) => {
        clearTimeout(timer);
        worker.terminate();
        resolve(works);
      };
      const timer = setTimeout(() => finish(false), PROBE_TIMEOUT_MS);
      worker.onmessage = (event: MessageEvent<unknown>) => finish(event.data === true);
      worker.onerror = () => finish(false);
    });
  },
};
