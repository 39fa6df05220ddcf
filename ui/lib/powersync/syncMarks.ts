// What local storage tells about the local database without opening it: the
// sync client loads only when needed, and these marks decide when that is.
import { readItem, removeItem, writeItem } from '../storage';

/** Whose data the local database holds: a different user signing in finds it wiped. */
export const SYNC_OWNER_KEY = 'tessel_ps_owner';

/** Set before each local write, removed once the upload queue is seen empty. */
export const PENDING_UPLOADS_KEY = 'tessel_ps_pending';

export const CONNECT_FAILED = '[powersync] connect 失败:';

/** Whether a database with someone's rows may exist on this device. */
export function holdsSyncedData(): boolean {
  return readItem(SYNC_OWNER_KEY) !== null;
}

let writeGeneration = 0;

export function markPendingUploads(): void {
  writeGeneration += 1;
  writeItem(PENDING_UPLOADS_KEY, '1');
}

export function hasPendingUploads(): boolean {
  return readItem(PENDING_UPLOADS_KEY) !== null;
}

/**
 * Removes the mark after `queueIsEmpty` says so, unless a write was marked
 * meanwhile: that write may not have been in the queue it looked at.
 */
export async function clearPendingUploadsIf(queueIsEmpty: () => Promise<boolean>): Promise<void> {
  const generation = writeGeneration;
  if ((await queueIsEmpty()) && generation === writeGeneration) removeItem(PENDING_UPLOADS_KEY);
}

export function forgetSyncMarks(): void {
  removeItem(SYNC_OWNER_KEY);
  removeItem(PENDING_UPLOADS_KEY);
}
