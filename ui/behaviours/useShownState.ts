import { useCallback, useRef, useState } from 'react';

/**
 * State whose current value can also be read synchronously, so an action
 * started between renders takes its restore point from what is shown now.
 */
export function useShownState<T>(initial: T): [T, (next: T) => void, () => T] {
  const [value, setValue] = useState(initial);
  const latest = useRef(initial);
  const set = useCallback((next: T) => {
    latest.current = next;
    setValue(next);
  }, []);
  const read = useCallback(() => latest.current, []);
  return [value, set, read];
}
