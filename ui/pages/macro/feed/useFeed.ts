import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../../api/client';
import type { FeedPage } from '../../../api/macro/feeds';

export interface Feed<T> {
  items: T[];
  loading: boolean;
  done: boolean;
  loadPage: () => void;
  reload: () => void;
}

/**
 * A feed read a page at a time, one request at a time. `pagePath` gives the
 * first page for no cursor. A failed read stops the paging (done) and keeps
 * what is shown; `onPage` hears every answer that arrived.
 */
export function useFeed<T>(
  pagePath: (cursor: string | null) => string,
  onPage?: (page: FeedPage<T>) => void,
): Feed<T> {
  const [items, setItems] = useState<T[]>([]);
  // The first page is asked for as soon as the feed is shown.
  const [loading, setLoading] = useState(true);
  const [done, setDoneState] = useState(false);
  const inFlight = useRef(false);
  const doneRef = useRef(false);
  const cursor = useRef<string | null>(null);
  const shown = useRef(true);
  const latest = useRef({ pagePath, onPage });
  latest.current = { pagePath, onPage };

  const setDone = (value: boolean) => {
    doneRef.current = value;
    setDoneState(value);
  };

  const read = useCallback(async (fromStart: boolean) => {
    inFlight.current = true;
    setLoading(true);
    try {
      const page = await api<FeedPage<T>>(latest.current.pagePath(fromStart ? null : cursor.current));
      if (!shown.current) return;
      const received = page.items ?? [];
      setItems((old) => (fromStart ? received : [...old, ...received]));
      latest.current.onPage?.(page);
      cursor.current = page.nextCursor || null;
      setDone(!page.nextCursor);
    } catch (error) {
      console.error('[macro] feed read failed', error);
      if (shown.current) setDone(true);
    } finally {
      inFlight.current = false;
      if (shown.current) setLoading(false);
    }
  }, []);

  const loadPage = useCallback(() => {
    if (inFlight.current || doneRef.current) return;
    void read(false);
  }, [read]);

  const reload = useCallback(() => {
    if (inFlight.current) return;
    void read(true);
  }, [read]);

  useEffect(() => {
    shown.current = true;
    loadPage();
    return () => {
      shown.current = false;
    };
  }, [loadPage]);

  return { items, loading, done, loadPage, reload };
}
