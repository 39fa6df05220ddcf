import { useEffect } from 'react';

const SENTINEL_MARK = '__overlay';

let nextSentinelId = 1;

function sentinelOf(state: unknown): unknown {
  return typeof state === 'object' && state !== null
    ? (state as Record<string, unknown>)[SENTINEL_MARK]
    : undefined;
}

// Sentinels in the history, oldest first. Overlays closed otherwise in the
// same turn (a dialog and the page under it) remove their sentinels with one
// traversal, decided once every cleanup of the turn has run: each alone would
// see another's sentinel on top and leave its own behind.
const liveSentinels: number[] = [];
const closing = new Set<number>();
let flushQueued = false;

function dropSentinelsAbove(current: unknown): void {
  const floor = typeof current === 'number' ? current : 0;
  while (liveSentinels.length > 0 && liveSentinels[liveSentinels.length - 1] > floor) liveSentinels.pop();
}

function removeSentinel(id: number): void {
  closing.add(id);
  if (flushQueued) return;
  flushQueued = true;
  queueMicrotask(() => {
    flushQueued = false;
    let count = 0;
    // Only while the newest sentinel is the current entry, so a navigation
    // that took an overlay's owner away is never undone.
    if (sentinelOf(history.state) === liveSentinels[liveSentinels.length - 1]) {
      while (liveSentinels.length > 0 && closing.has(liveSentinels[liveSentinels.length - 1])) {
        liveSentinels.pop();
        count += 1;
      }
    }
    closing.clear();
    if (count > 0) history.go(-count);
  });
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
    dropSentinelsAbove(sentinelOf(base)); // a push discards the entries ahead
    history.pushState({ ...base, [SENTINEL_MARK]: id }, '', location.href);
    liveSentinels.push(id);

    const onPop = () => {
      // On our sentinel or a later one: a Back that belonged to an overlay
      // opened later (sentinels are numbered in the order they are pushed).
      const current = sentinelOf(history.state);
      dropSentinelsAbove(current);
      if (typeof current === 'number' && current >= id) return;
      closedByBack = true;
      window.removeEventListener('popstate', onPop);
      onOpenClose();
    };
    window.addEventListener('popstate', onPop);

    return () => {
      window.removeEventListener('popstate', onPop);
      if (!closedByBack) removeSentinel(id);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the close operation is fixed when the overlay opens
  }, [open]);
}

/** Component form of `useOverlayBack`. */
export function OverlayBack({ open, close }: { open: boolean; close: () => void }) {
  useOverlayBack(open, close);
  return null;
}
