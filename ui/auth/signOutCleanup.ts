// The sync store plugs its sign-out clean-up (disconnect and clear the local
// database) in here, so the session does not depend on it.

type Cleanup = () => Promise<void> | void;

let cleanup: Cleanup | undefined;

export function registerSignOutCleanup(fn: Cleanup | undefined): void {
  cleanup = fn;
}

export async function runSignOutCleanup(): Promise<void> {
  await cleanup?.();
}
