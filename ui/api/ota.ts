// The UI's side of the bundle updater: the start-up confirmation, the
// running version, and (re-exported) check, apply, rollback and history.
import { APP_VERSION, BUILD_ID } from '../lib/buildConfig';

export {
  applyOtaUpdate,
  rollbackOta,
  APPLY_FAILED,
  APPLY_BROWSER_ONLY,
  ROLLBACK_BROWSER_ONLY,
} from '../lib/ota/apply';
export { checkOtaUpdate, fetchOtaManifest, getOtaVersionInfo } from '../lib/ota/check';
export { initOta } from '../lib/ota/ready';
export { getOtaDevMode, setOtaDevMode } from '../lib/ota/devMode';
export { describeHistoryEntry, getOtaHistory, historyEntryDetail, watchOtaHistory } from '../lib/ota/history';
export { compareVersion, fmtBuildId, parseVersionFields } from '../lib/ota/version';
export type * from '../lib/ota/types';

export function getCurrentVersionInfo(): { version: string; build: string } {
  return { version: APP_VERSION, build: BUILD_ID };
}

/** A full load of the current address: the host then serves the active bundle's files. */
export function reloadApp(): void {
  window.location.reload();
}
