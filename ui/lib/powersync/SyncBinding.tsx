// Binds the local database to the session: it is connected for the signed-in
// user on first use (see lazySyncStore), and wiped when a session of this run
// ends. Offers the connected database to everything inside it.
import type { PowerSyncDatabase } from '@powersync/web';
import { Toast } from 'antd-mobile';
import { createContext, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { useAuth } from '../../auth/AuthContext';
import { registerSignOutCleanup } from '../../auth/signOutCleanup';
import { setTaskDatabase } from '../db/provider';
import { disconnectAndClearPowersync, openForSession, watchSessionDatabase } from './lazySyncStore';
import { hasPendingUploads } from './syncMarks';
import { lazyTaskDatabase } from './taskDatabase';
import { exposeForTests } from './testHooks';
import { onUploadRefused } from './uploadRefusals';

registerSignOutCleanup(disconnectAndClearPowersync);
setTaskDatabase(lazyTaskDatabase(openForSession));
exposeForTests(openForSession);

const PowersyncContext = createContext<PowerSyncDatabase | null>(null);

/** The local database once it is connected for the signed-in user; null before. */
export function usePowersyncDb(): PowerSyncDatabase | null {
  return useContext(PowersyncContext);
}

export function SyncBinding({ children }: { children: ReactNode }) {
  // Only a confirmed session connects or, ending, wipes: a stored session
  // shown ahead of its confirmation may yet be refused, and a run that starts
  // with a refused one keeps the database (and its unsent changes) for
  // whoever signs in next.
  const { user, restoring } = useAuth();
  const userId = user ? String(user.id) : null;
  const [db, setDb] = useState<PowerSyncDatabase | null>(null);
  const signedIn = useRef(false);

  useEffect(() => watchSessionDatabase(setDb), []);

  useEffect(() => {
    if (restoring) return;
    if (userId === null) {
      // A run that starts signed out keeps the database for whoever signs in next.
      if (signedIn.current) void disconnectAndClearPowersync();
      signedIn.current = false;
      return;
    }
    signedIn.current = true;
    // Changes made offline in an earlier run upload now, not when the task tab opens.
    if (hasPendingUploads()) openForSession().catch(() => {});
  }, [restoring, userId]);

  // The backend's reason for refused changes, told once.
  useEffect(() => onUploadRefused((message) => Toast.show({ content: message, duration: 4000 })), []);

  return <PowersyncContext.Provider value={db}>{children}</PowersyncContext.Provider>;
}
