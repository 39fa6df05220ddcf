import { DotLoading, ErrorBlock } from 'antd-mobile';
import { useEffect, useRef, type ReactNode } from 'react';
import { useRefreshOnVisible } from '../../../behaviours/RefreshOnVisible';
import type { Feed } from './useFeed';
import { scrollParent } from './scrollParent';

/** Pages are fetched while the end marker is within this distance of the visible area. */
export const END_MARKER_MARGIN_PX = 200;

/** A paged feed: its cards, the end marker that pulls the next page, and the reload on return. */
export function FeedList<T>({
  feed,
  emptyText,
  renderItem,
}: {
  feed: Feed<T>;
  emptyText: string;
  renderItem: (item: T) => ReactNode;
}) {
  const marker = useRef<HTMLDivElement>(null);
  const { items, loading, done, loadPage, reload } = feed;
  useRefreshOnVisible(reload);

  // Set up again after every change of the item count: a marker still
  // within reach after a page arrived asks for the next one.
  useEffect(() => {
    const target = marker.current;
    if (!target || items.length === 0 || done || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) loadPage();
      },
      { root: scrollParent(target), rootMargin: `${END_MARKER_MARGIN_PX}px` },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [items.length, done, loadPage]);

  if (items.length === 0 && !loading) {
    return <ErrorBlock status="empty" title={emptyText} description="" className="macro-empty" />;
  }
  return (
    <div className="feed-list">
      {items.map(renderItem)}
      <div ref={marker} className="feed-end" data-testid="feed-end">
        {loading ? <DotLoading color="currentColor" /> : done ? '— 已加载全部 —' : null}
      </div>
    </div>
  );
}
