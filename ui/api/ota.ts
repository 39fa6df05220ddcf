// Start-up confirmation to the bundle updater that the running UI works.
import { invoke, isInHost } from '../lib/host';

export function initOta(): void {
  if (!isInHost()) return;
  invoke('hotswap_notify_ready').then(
    () => console.info('[ota] notifyReady ok'),
    (error: unknown) => console.warn('[ota] notifyReady failed:', error),
  );
}
