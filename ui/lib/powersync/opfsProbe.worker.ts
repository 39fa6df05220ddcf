// Answers whether OPFS synchronous access handles work here. They exist only
// in dedicated workers, so the page cannot find out by itself.
const PROBE_FILE = '.tessel-opfs-probe';

interface SyncAccessHandle {
  close(): void;
}

async function syncHandlesWork(): Promise<boolean> {
  try {
    const root = await navigator.storage.getDirectory();
    const file = await root.getFileHandle(PROBE_FILE, { create: true });
    const open = (file as unknown as { createSyncAccessHandle?: () => Promise<SyncAccessHandle> })
      .createSyncAccessHandle;
    if (typeof open !== 'function') return false;
    const handle = await open.call(file);
    handle.close();
    await root.removeEntry(PROBE_FILE);
    return true;
  } catch {
    return false;
  }
}

void syncHandlesWork().then((works) => postMessage(works));
