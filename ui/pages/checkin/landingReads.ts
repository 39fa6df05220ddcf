// The landing screen's first reads, started by the entry module before the
// first render when a stored session opens on the check-in tab. The screen's
// own identical reads take these answers (see sharedReads) instead of asking
// only after the interface was built and its first frame drawn.
import { checkinPaths } from '../../api/checkin/checkinApi';
import { checklistPaths } from '../../api/checkin/checklistApi';
import { getCurrentUserId, getToken, readPathAhead } from '../../api/client';
import { monthOf } from '../../lib/calendar/calendar';
import { toDateStr } from '../../lib/calendar/shanghaiDay';

/**
 * The paths that open on the check-in tab: "/" leads there, and so does the
 * desktop host's start page, /index.html (no route of its own). The landing's
 * early copy (public/landing-snapshot.js) keeps the same list.
 */
const LANDING_ROUTES = new Set(['/', '/index.html', '/checkin']);

export function isLandingPath(pathname: string): boolean {
  return LANDING_ROUTES.has(pathname);
}

/** Call after the session's restore has begun, so that a refused read waits for it. */
export function readLandingAhead(pathname: string): void {
  if (!isLandingPath(pathname) || getToken() === '' || getCurrentUserId() === '') return;
  const today = toDateStr();
  // The day's habits first: they are what the landing frame shows.
  readPathAhead(checkinPaths.habits(today));
  readPathAhead(checkinPaths.calendar(monthOf(today)));
  readPathAhead(checklistPaths.lists(false));
  readPathAhead(checklistPaths.templates);
}
