// How many of a long list's items to draw: a first batch, and one more each
// time the list is scrolled near its end. A board of thousands of cards then
// opens and drags at the cost of the cards in view, not of all of them.
import { useCallback, useState } from 'react';

export const GROW_BATCH = 30;

export function useGrowingCount(total: number, batch = GROW_BATCH): [count: number, more: () => void] {
  const [count, setCount] = useState(batch);
  const more = useCallback(() => setCount((n) => (n < total ? n + batch : n)), [total, batch]);
  return [Math.min(count, total), more];
}
