// The sync client (≈150 KB of script, plus its worker and wasm) loads only
// when a user signs in or a task screen asks for the database, not with the
// first page.
import type { PowerSyncDatabase } from '@powersync/web';

type StoreModule = typeof import('./powersyncDatabase');

let loading: Promise<StoreModule> | null = null;

function load(): Promise<StoreModule> {
  loading ??= import('./powersyncDatabase');
  return loading;
}

export async function getPowersyncDb(): Promise<PowerSyncDatabase> {
  return (await load()).getPowersyncDb();
}

export async function connectPowersync(): Promise<PowerSyncDatabase> {
  return (await load()).connectPowersync();
}

export async function connectForUser(userId: string): Promise<PowerSyncDatabase> {
  return (await load()).syncStore.connectForUser(userId);
}

/** Nothing to do, and nothing loaded, while the database was never opened. */
export async function disconnectAndClearPowersync(): Promise<void> {
  if (loading) await (await loading).disconnectAndClearPowersync();
}
