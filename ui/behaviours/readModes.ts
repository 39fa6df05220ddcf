// The two ways a screen reads. A normal read clears the screen's error
// banner first and sets it on failure; a silent read (after a change, or when
// the window comes back) leaves the banner alone and replaces the data only
// when it succeeds.
import { errorMessage } from './errorMessage';

export type ReadMode = 'normal' | 'silent';

export interface Read<T> {
  mode: ReadMode;
  fetch: () => Promise<T>;
  apply: (data: T) => void;
  setError: (text: string) => void;
}

/** Resolves true when the data was applied. */
export async function readInto<T>({ mode, fetch, apply, setError }: Read<T>): Promise<boolean> {
  if (mode === 'normal') setError('');
  try {
    apply(await fetch());
    return true;
  } catch (error) {
    if (mode === 'normal') setError(errorMessage(error, '加载失败'));
    return false;
  }
}
