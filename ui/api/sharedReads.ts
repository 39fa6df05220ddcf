// Identical reads (same path for the same token and user) share one request
// while it runs, and a read started ahead of the screen that needs it (the
// landing screen's, from the entry module) is handed to that screen's first
// identical read even when it has already been answered. Every caller gets
// its own copy of the answer, so one caller's changes never reach another.

/** How long a read started ahead waits for the screen to take it. */
export const AHEAD_KEEP_MS = 5000;

const running = new Map<string, Promise<unknown>>();
const ahead = new Map<string, { answer: Promise<unknown>; until: number }>();

export function readKey(token: string, owner: string, path: string): string {
  return JSON.stringify([token, owner, path]);
}

function takeAhead(key: string): Promise<unknown> | undefined {
  const kept = ahead.get(key);
  if (!kept) return undefined;
  ahead.delete(key);
  return kept.until >= Date.now() ? kept.answer : undefined;
}

const copied = (answer: unknown) => structuredClone(answer);

/** The running or read-ahead answer for `key`, or a new request by `start`. */
export function shareRead<T>(key: string, start: () => Promise<T>): Promise<T> {
  const shared = takeAhead(key) ?? running.get(key);
  if (shared) return shared.then(copied) as Promise<T>;
  const call = start();
  running.set(key, call);
  const settled = () => {
    if (running.get(key) === call) running.delete(key);
  };
  call.then(settled, settled);
  return call;
}

/**
 * A change is on its way to the backend: reads asked from now on must see it,
 * so none of them takes a read started before it.
 */
export function forgetSharedReads(): void {
  running.clear();
  ahead.clear();
}

/** Starts the read for `key` and keeps its answer for the first identical read to come. */
export function readAhead(key: string, start: () => Promise<unknown>): void {
  const answer = shareRead(key, start);
  answer.catch(() => {}); // its reader, if one comes, sees the failure
  ahead.set(key, { answer, until: Date.now() + AHEAD_KEEP_MS });
}
