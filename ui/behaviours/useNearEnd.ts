// Tells a list that grows in batches when its end comes within a screen of
// view: a marker after the last drawn item is watched against the list's
// scroll container (a margin on the viewport would be clipped by that
// container), so nothing is measured on scroll events.
import { useCallback, useEffect, useRef } from 'react';
import { scrollContainerOf } from './edgeScroll';

/**
 * A ref for the end marker. `onNearEnd` runs whenever the marker is within one
 * visible height below the container's bottom edge. Give the marker a new key
 * after each batch: observing a fresh element reports its place at once, so a
 * batch that still leaves the end in reach asks for the next.
 */
export function useNearEnd(onNearEnd: () => void): (marker: HTMLElement | null) => void {
  const latest = useRef(onNearEnd);
  latest.current = onNearEnd;
  const observer = useRef<IntersectionObserver | null>(null);

  useEffect(() => () => observer.current?.disconnect(), []);

  return useCallback((marker: HTMLElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!marker || typeof IntersectionObserver === 'undefined') return;
    const container = scrollContainerOf(marker);
    const root = container === document.scrollingElement ? null : container;
    observer.current = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) latest.current();
      },
      { root, rootMargin: '0px 0px 100% 0px' },
    );
    observer.current.observe(marker);
  }, []);
}
