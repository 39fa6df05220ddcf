// A copy of the landing screen as it was last shown with its data, which
// public/landing-snapshot.js prepares before the interface's script has run
// and the entry module shows once the backend has confirmed the session: a
// known user's start shows their day at once instead of after the script,
// the first render and the reads. The live screen takes over as soon as its
// own reads are in (dropLandingSnapshot); until then the copy takes no input.
import { getCurrentUserId } from '../api/sessionValues';
import { toDateStr } from './calendar/shanghaiDay';
import { removeItem, writeItem } from './storage';

/** Read by public/landing-snapshot.js as well: keep the two in step. */
export const LANDING_SNAPSHOT_KEY = 'tessel_landing_snapshot';
const LANDING_SNAPSHOT_ID = 'landing-snapshot';

/** A run of changes (a drag, quick checks) is copied once, when it settles. */
export const CAPTURE_DELAY_MS = 500;
/** A landing larger than this is not worth the storage (a few dozen KB is usual). */
export const SNAPSHOT_LIMIT = 256 * 1024;

export interface LandingSnapshot {
  uid: string;
  /** The calendar day it shows: only that day's start may paint it. */
  day: string;
  /** The bundle's entry script: markup of another bundle may not match its style sheet. */
  entry: string;
  html: string;
}

/** The URL of the bundle's entry script, as the page's own script element names it. */
function entryScriptUrl(): string {
  return document.querySelector<HTMLScriptElement>('script[type="module"][src]')?.src ?? '';
}

/** True while a copy is prepared (shown or not yet) in place of the interface. */
export function landingSnapshotPrepared(): boolean {
  return document.getElementById(LANDING_SNAPSHOT_ID) !== null;
}

/** The stored session is confirmed: the prepared copy may show the user's day. */
export function revealLandingSnapshot(): void {
  const copy = document.getElementById(LANDING_SNAPSHOT_ID);
  if (copy) copy.hidden = false;
}

/** The live screen is ready (or is not the landing): the copy goes. */
export function dropLandingSnapshot(): void {
  document.getElementById(LANDING_SNAPSHOT_ID)?.remove();
}

/** Signing out or in as someone else: nothing of the user's day stays on the device. */
export function forgetLandingSnapshot(): void {
  removeItem(LANDING_SNAPSHOT_KEY);
}

/**
 * Stores the interface as it shows now as the landing's copy. The caller
 * makes sure the landing shows today's data; this only refuses while the
 * previous copy is still in place (the live screen under it may still be
 * loading) and for a user nobody is signed in as.
 */
export function captureLandingSnapshot(): void {
  const root = document.getElementById('root');
  const uid = getCurrentUserId();
  if (!root || uid === '' || landingSnapshotPrepared()) return;
  const copy = root.cloneNode(true) as HTMLElement;
  // A burst still playing would replay from its start in the copy.
  copy.querySelectorAll('.celebrate').forEach((burst) => burst.remove());
  const html = copy.innerHTML;
  if (html.length > SNAPSHOT_LIMIT) {
    forgetLandingSnapshot();
    return;
  }
  const snapshot: LandingSnapshot = { uid, day: toDateStr(), entry: entryScriptUrl(), html };
  if (!writeItem(LANDING_SNAPSHOT_KEY, JSON.stringify(snapshot))) forgetLandingSnapshot();
}
