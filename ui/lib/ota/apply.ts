// Installing and rolling back inside the host. The updater reports why an
// apply failed through its lifecycle events as well as through the
// rejection; the message puts "升级失败" in front of that reason.
import { invoke, isInHost, listen } from '../host';

export const APPLY_FAILED = '升级失败';
export const APPLY_BROWSER_ONLY =
  '浏览器中无法安装更新：请在桌面客户端中升级，浏览器刷新页面即可使用最新版本';
export const ROLLBACK_BROWSER_ONLY = '回滚仅在桌面客户端中可用';

const PROGRESS_EVENT = 'hotswap://download-progress';
const LIFECYCLE_EVENT = 'hotswap://lifecycle';
const FAILURE_EVENTS = new Set(['check-error', 'download-error', 'apply', 'apply-error']);

interface ProgressPayload {
  downloaded?: number;
  total?: number | null;
}

interface LifecyclePayload {
  event?: string;
  error?: string;
}

export type ProgressCallback = (received: number, total: number) => void;

async function subscribe<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  try {
    return await listen<T>(event, handler);
  } catch (error) {
    console.warn(`[ota] cannot subscribe to ${event}:`, error);
    return () => {};
  }
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : '';
}

/** Downloads, verifies and activates the update; resolves to its version. Reload afterwards. */
export async function applyOtaUpdate(onProgress?: ProgressCallback): Promise<string> {
  if (!isInHost()) throw new Error(APPLY_BROWSER_ONLY);
  const unsubscribers: Array<() => void> = [];
  let lifecycleError = '';
  if (onProgress) {
    unsubscribers.push(
      await subscribe<ProgressPayload>(PROGRESS_EVENT, (payload) =>
        onProgress(payload?.downloaded ?? 0, typeof payload?.total === 'number' ? payload.total : 0),
      ),
    );
  }
  unsubscribers.push(
    await subscribe<LifecyclePayload>(LIFECYCLE_EVENT, (payload) => {
      if (payload?.event && FAILURE_EVENTS.has(payload.event) && payload.error) {
        lifecycleError = payload.error;
        console.warn(`[ota] ${payload.event}: ${payload.error}`);
      }
    }),
  );
  try {
    // The updater installs only what its own last check found.
    await invoke('hotswap_check');
    return await invoke<string>('hotswap_apply');
  } catch (cause) {
    // The lifecycle error and the rejection carry the same text when both
    // exist; name it once.
    const reason = lifecycleError || messageOf(cause);
    throw new Error(reason ? `${APPLY_FAILED} (${reason})` : APPLY_FAILED, { cause });
  } finally {
    for (const unsubscribe of unsubscribers) {
      try {
        unsubscribe();
      } catch {
        // already gone
      }
    }
  }
}

/** Returns to the bundle the updater's rollback policy chooses. Reload afterwards. */
export async function rollbackOta(): Promise<void> {
  if (!isInHost()) throw new Error(ROLLBACK_BROWSER_ONLY);
  await invoke('hotswap_rollback');
}
