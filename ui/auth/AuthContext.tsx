import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { getToken, setCurrentUserId } from '../api/client';
import { dropStoredSession, fetchSessionUser, signIn, signOut } from './session';
import type { User } from './user';

export interface AuthState {
  user: User | null;
  loading: boolean;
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
  const [user, setUser] = useState<User | null>(null);
  // Without a token the restore step has nothing to wait for.
  const [loading, setLoading] = useState(() => getToken() !== '');

  useEffect(() => {
    if (!loading) return;
    let live = true;
    fetchSessionUser().then(
      (restored) => {
        if (!live) return;
        setUser(restored);
        setCurrentUserId(restored.id);
        setLoading(false);
      },
      () => {
        if (!live) return;
        dropStoredSession();
        setUser(null);
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- restores once, when the session is created
  }, []);

  const login = useCallback(
    (email: string, password: string, remember: boolean) => signIn(email, password, remember, setUser),
    [],
  );
  const logout = useCallback(() => signOut(() => setUser(null)), []);

  const value = useMemo(() => ({ user, loading, login, logout }), [user, loading, login, logout]);
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}
