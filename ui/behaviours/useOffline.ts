import { useSyncExternalStore } from 'react';
import { isOffline, subscribeOffline } from '../api/client';

/** The process-wide offline flag, re-rendering when it changes. */
export function useOffline(): boolean {
  return useSyncExternalStore(subscribeOffline, isOffline, isOffline);
}
