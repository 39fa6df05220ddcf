import { useEffect, useRef } from 'react';

/** Visibility and focus usually arrive together when the window returns. */
export const REFRESH_GUARD_MS = 300;

/**
 * Calls the latest `reload` when the document becomes visible again or the
 * window regains focus, at most once per 300 ms.
 */
export function useRefreshOnVisible(reload: () => void): void {
  const latest = useRef(reload);
  useEffect(() => {
    latest.current = reload;
  });

  useEffect(() => {
    let lastCall: number | undefined;
    const refresh = () => {
      const now = Date.now();
      if (lastCall !== undefined && now - lastCall < REFRESH_GUARD_MS) return;
      lastCall = now;
      latest.current();
    };
    const onVisibilityChange = () => {
      if (document.visibilityState === 'visible') refresh();
    };
    document.addEventListener('visibilitychange', onVisibilityChange);
    window.addEventListener('focus', refresh);
    return () => {
      document.removeEventListener('visibilitychange', onVisibilityChange);
      window.removeEventListener('focus', refresh);
    };
  }, []);
}

/** Component form, for screens that prefer to place it in their markup. */
export function RefreshOnVisible({ reload }: { reload: () => void }) {
  useRefreshOnVisible(reload);
  return null;
}
