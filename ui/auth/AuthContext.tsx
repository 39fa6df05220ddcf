import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { getToken, setCurrentUserId } from '../api/client';
import { dropStoredSession, knownSessionUser, signIn, signOut } from './session';
import { restoreBegun, takeSessionRestore } from './sessionRestore';
import type { User } from './user';

export interface AuthState {
  user: User | null;
  /** True while the screens wait for the stored session's user: only when this device does not know them yet. */
  loading: boolean;
  /**
   * True until the stored session was confirmed (or ended) at start-up. A
   * user known on this device is shown meanwhile; what must not act for a
   * session that may yet be refused (the sync store) waits for this.
   */
  restoring: boolean;
  login: (email: string, password: string, remember: boolean) => Promise<User>;
  logout: () => Promise<void>;
}

export const AuthContext = createContext<AuthState | null>(null);

export function useAuth(): AuthState {
  const state = useContext(AuthContext);
  if (!state) throw new Error('useAuth needs an AuthProvider');
  return state;
}

export function AuthProvider({ children }: { children: ReactNode }) {
  // A stored session whose user this device knows starts signed in at once;
  // "/auth/me" then confirms it, replaces the user, or ends the session.
  const [user, setUser] = useState<User | null>(knownSessionUser);
  // Without a token the restore step has nothing to wait for. One begun by
  // the entry module counts even when a refused read has removed the token
  // since: its failure is what drops the rest of the stored session.
  const [restoring, setRestoring] = useState(() => restoreBegun() || getToken() !== '');
  const loading = restoring && user === null;
  // A sign-out (or a sign-in after it) while the known user is shown settles
  // the session: a late restore answer must not bring back what it ended.
  const settledByUser = useRef(false);

  useEffect(() => {
    if (!restoring) return;
    let live = true;
    takeSessionRestore().then(
      (restored) => {
        if (!live) return;
        if (!settledByUser.current) {
          setUser(restored);
          setCurrentUserId(restored.id);
        }
        setRestoring(false);
      },
      () => {
        if (!live) return;
        if (!settledByUser.current) {
          dropStoredSession();
          setUser(null);
        }
        setRestoring(false);
      },
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- restores once, when the session is created
  }, []);

  const login = useCallback((email: string, password: string, remember: boolean) => {
    settledByUser.current = true;
    return signIn(email, password, remember, setUser);
  }, []);
  const logout = useCallback(() => {
    settledByUser.current = true;
    return signOut(() => setUser(null));
  }, []);

  const value = useMemo(
    () => ({ user, loading, restoring, login, logout }),
    [user, loading, restoring, login, logout],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}
