// Binds the local database to the session: connects once a user is signed
// in, wipes it when the session ends, does nothing while the session is
// still restoring. Offers the database to everything inside it.
import type { PowerSyncDatabase } from '@powersync/web';
import { Toast } from 'antd-mobile';
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { useAuth } from '../../auth/AuthContext';
import { registerSignOutCleanup } from '../../auth/signOutCleanup';
import { setTaskDatabase } from '../db/provider';
import { connectForUser, disconnectAndClearPowersync, getPowersyncDb } from './lazySyncStore';
import { CONNECT_FAILED } from './syncStore';
import { lazyTaskDatabase } from './taskDatabase';
import { exposeForTests } from './testHooks';
import { onUploadRefused } from './uploadRefusals';

registerSignOutCleanup(disconnectAndClearPowersync);
setTaskDatabase(lazyTaskDatabase(getPowersyncDb));
exposeForTests(getPowersyncDb);

const PowersyncContext = createContext<PowerSyncDatabase | null>(null);

/** The local database once it is open for the signed-in user; null before. */
export function usePowersyncDb(): PowerSyncDatabase | null {
  return useContext(PowersyncContext);
}

export function SyncBinding({ children }: { children: ReactNode }) {
  const { user, loading } = useAuth();
  const userId = user ? String(user.id) : null;
  const [db, setDb] = useState<PowerSyncDatabase | null>(null);

  useEffect(() => {
    if (loading) return;
    if (userId === null) {
      setDb(null);
      void disconnectAndClearPowersync();
      return;
    }
    let live = true;
    connectForUser(userId).then(
      (opened) => {
        if (live) setDb(opened);
      },
      (error: unknown) => console.error(CONNECT_FAILED, error),
    );
    return () => {
      live = false;
    };
  }, [loading, userId]);

  // The backend's reason for refused changes, told once.
  useEffect(() => onUploadRefused((message) => Toast.show({ content: message, duration: 4000 })), []);

  return <PowersyncContext.Provider value={db}>{children}</PowersyncContext.Provider>;
}
