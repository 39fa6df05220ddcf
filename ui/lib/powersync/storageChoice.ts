// Where the local database lives, decided by what the web view can do: OPFS
// (much faster) where synchronous access handles work, as in Chromium;
// IndexedDB otherwise, as in WebKitGTK. A database already kept in IndexedDB
// stays there, so a web view that gains OPFS never strands local changes.

export type StorageKind = 'indexeddb' | 'opfs';

const PROBE_TIMEOUT_MS = 3000;

export interface StorageEnvironment {
  hasIndexedDbDatabase(name: string): Promise<boolean>;
  opfsSyncHandlesWork(): Promise<boolean>;
}

export async function chooseStorage(
  fileName: string,
  env: StorageEnvironment = browserEnvironment,
): Promise<StorageKind> {
  if (await env.hasIndexedDbDatabase(fileName)) return 'indexeddb';
  if (await env.opfsSyncHandlesWork()) return 'opfs';
  return 'indexeddb';
}

const browserEnvironment: StorageEnvironment = {
  async hasIndexedDbDatabase(name) {
    try {
      const databases = await globalThis.indexedDB?.databases?.();
      return (databases ?? []).some((database) => database.name === name);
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
