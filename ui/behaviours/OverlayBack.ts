import { useEffect } from 'react';

const SENTINEL_MARK = '__overlay';

let nextSentinelId = 1;

function sentinelOf(state: unknown): unknown {
  return typeof state === 'object' && state !== null
    ? (state as Record<string, unknown>)[SENTINEL_MARK]
    : undefined;
}

/**
 * While `open`, Back closes the overlay instead of leaving the route: a
 * sentinel history entry with the same URL is pushed and consumed by Back.
 * The close operation used is the one given when the overlay opened.
 */
export function useOverlayBack(open: boolean, close: () => void): void {
  useEffect(() => {
    if (!open) return;
    const id = nextSentinelId++;
    const onOpenClose = close;
    let closedByBack = false;

    // Keep the router's own state so its bookkeeping is unaffected.
    const base = typeof history.state === 'object' && history.state !== null ? history.state : {};
    history.pushState({ ...base, [SENTINEL_MARK]: id }, '', location.href);

    const onPop = () => {
      // On our sentinel or a later one: a Back that belonged to an overlay
      // opened later (sentinels are numbered in the order they are pushed).
      const current = sentinelOf(history.state);
      if (typeof current === 'number' && current >= id) return;
      closedByBack = true;
      window.removeEventListener('popstate', onPop);
      onOpenClose();
    };
    window.addEventListener('popstate', onPop);

    return () => {
      window.removeEventListener('popstate', onPop);
      // Remove the sentinel only while it is the current entry, so a
      // navigation that took the overlay's owner away is never undone.
      if (!closedByBack && sentinelOf(history.state) === id) history.back();
    };
    // The close operation is fixed when the overlay opens.
  }, [open]);
}

/** Component form of `useOverlayBack`. */
export function OverlayBack({ open, close }: { open: boolean; close: () => void }) {
  useOverlayBack(open, close);
  return null;
}
