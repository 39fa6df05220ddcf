// The process-wide offline flag. Set by network failures and the platform's
// offline notice, cleared by any answer and the online notice.

type OfflineListener = (offline: boolean) => void;

let offline = typeof navigator !== 'undefined' && navigator.onLine === false;
// Entries are objects so the same callback can be registered twice and each
// registration removed on its own.
const listeners: { callback: OfflineListener }[] = [];

export function isOffline(): boolean {
  return offline;
}

export function setOffline(value: boolean): void {
  if (value === offline) return;
  offline = value;
  for (const entry of [...listeners]) {
    try {
      entry.callback(value);
    } catch {
      // one failing subscriber must not silence the others
    }
  }
}

export function subscribeOffline(callback: OfflineListener): () => void {
  const entry = { callback };
  listeners.push(entry);
  return () => {
    const index = listeners.indexOf(entry);
    if (index >= 0) listeners.splice(index, 1);
  };
}

if (typeof window !== 'undefined') {
  window.addEventListener('online', () => setOffline(false));
  window.addEventListener('offline', () => setOffline(true));
}
