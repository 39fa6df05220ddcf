// Optimistic changes: save what the screen shows as a restore point, show the
// change at once, write it, and on failure put back exactly that restore
// point (also over changes other actions made meanwhile) with a toast.
import { toastError } from './errorMessage';

export interface OptimisticChange<T> {
  /** The data as shown now; becomes the restore point. */
  read: () => T;
  show: (data: T) => void;
  /** The local change; undefined shows nothing new. */
  apply?: (data: T) => T;
  write: () => Promise<void>;
  fallback: string;
  /** Whether putting the restore point back still makes sense (e.g. the same day is shown). */
  canRestore?: () => boolean;
}

/** Resolves true when the write succeeded. */
export async function changeOptimistically<T>(change: OptimisticChange<T>): Promise<boolean> {
  const restorePoint = change.read();
  if (change.apply) change.show(change.apply(restorePoint));
  try {
    await change.write();
    return true;
  } catch (error) {
    if (change.canRestore?.() ?? true) change.show(restorePoint);
    toastError(error, change.fallback);
    return false;
  }
}
