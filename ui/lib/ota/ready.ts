// The start-up confirmation on its own, so the first screen's script does not
// carry the rest of the updater's client.
import { invoke, isInHost } from '../host';

let confirmed = false;

/** Tells the updater that this bundle starts, once per page; never holds up the start. */
export function initOta(): void {
  if (!isInHost() || confirmed) return;
  confirmed = true;
  invoke('hotswap_notify_ready').then(
    () => console.info('[ota] notifyReady ok'),
    (error: unknown) => console.warn('[ota] notifyReady failed:', error),
  );
}
