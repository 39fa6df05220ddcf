// Changes the backend refused for good (for instance to a project the user
// was removed from) are gone from the queue; the user hears of each reason
// once, not once per change or per batch.

/** A reason already told is not told again within this time. */
export const REFUSAL_QUIET_MS = 60_000;

type Listener = (message: string) => void;

const listeners = new Set<Listener>();
const toldAt = new Map<string, number>();

/** The distinct non-empty `error` texts of refused upload results, in order. */
export function refusalMessages(failed: readonly unknown[]): string[] {
  const messages: string[] = [];
  for (const result of failed) {
    const error =
      typeof result === 'object' && result !== null ? (result as { error?: unknown }).error : undefined;
    const text = typeof error === 'string' ? error.trim() : '';
    if (text !== '' && !messages.includes(text)) messages.push(text);
  }
  return messages;
}

/** Tells the listeners each message that was not told in the last REFUSAL_QUIET_MS. */
export function reportRefusals(messages: readonly string[], now = Date.now()): void {
  const fresh = messages.filter((m) => now - (toldAt.get(m) ?? -Infinity) >= REFUSAL_QUIET_MS);
  if (fresh.length === 0) return;
  for (const m of fresh) toldAt.set(m, now);
  const text = fresh.join('\n');
  for (const listener of listeners) listener(text);
}

export function onUploadRefused(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** For tests: forget what was told. */
export function resetRefusals(): void {
  toldAt.clear();
}
