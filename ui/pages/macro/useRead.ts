import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../api/client';
import { errorMessage } from '../../behaviours/errorMessage';

export const LOAD_FAILED = '加载失败';

export interface ReadState<T> {
  data: T | undefined;
  error: string;
  loading: boolean;
  reload: () => void;
}

/**
 * One GET read of a screen: read when shown and whenever `path` changes. An
 * answer that arrives after the screen has gone, or after a newer read
 * started, is dropped. The last answer stays while a new read runs.
 */
export function useRead<T>(path: string): ReadState<T> {
  const [state, setState] = useState<{ data: T | undefined; error: string; loading: boolean }>({
    data: undefined,
    error: '',
    loading: true,
  });
  const generation = useRef(0);

  const reload = useCallback(() => {
    const mine = ++generation.current;
    setState((old) => ({ ...old, loading: true }));
    api<T>(path).then(
      (data) => {
        if (mine === generation.current) setState({ data, error: '', loading: false });
      },
      (error: unknown) => {
        if (mine === generation.current) {
          setState((old) => ({ data: old.data, error: errorMessage(error, LOAD_FAILED), loading: false }));
        }
      },
    );
  }, [path]);

  useEffect(() => {
    reload();
    return () => {
      // A counter, not a node: the latest value is the one to move past.
      // eslint-disable-next-line react-hooks/exhaustive-deps
      generation.current++;
    };
  }, [reload]);

  return { ...state, reload };
}
