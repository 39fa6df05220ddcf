// The entry: what index.html paints before any of the interface's code runs
// (the static sign-in screen, or a known user's landing as last shown) gets
// its frame first; evaluating the interface and its first render would hold
// that frame back by a few hundred milliseconds otherwise; the sign-in screen
// waits for the user before loading the interface at all. The stored
// session's check and the landing's reads start here, before all of that.
import { beginSessionRestore, sessionConfirmed } from './auth/sessionRestore';
import { dropLandingSnapshot, landingSnapshotPrepared, revealLandingSnapshot } from './lib/landingSnapshot';
import { readLandingAhead } from './pages/checkin/landingReads';
import { bootScreenShown, onFirstBootScreenUse, showSignInRoute } from './pages/bootScreen';
import { isInHost } from './lib/host';
import { initOta } from './lib/ota/ready';

/** Frames may never come while the window is hidden (a start at log-on): then at most this late. */
const FRAME_WAIT_LIMIT_MS = 100;
/** A slow check of the session does not hold the interface back longer than this. */
const CONFIRMATION_WAIT_LIMIT_MS = 300;

function startInterface(): void {
  void import('./startInterface');
}

function afterNextFrame(run: () => void): void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    run();
  };
  // The frame's callbacks run before it is painted: start in a task after it.
  requestAnimationFrame(() => window.setTimeout(once, 0));
  window.setTimeout(once, FRAME_WAIT_LIMIT_MS);
}

/** The landing's copy shows the user's day only for a session the backend confirmed. */
function showLandingCopyOnceConfirmed(): void {
  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    afterNextFrame(startInterface);
  };
  void sessionConfirmed().then((confirmed) => {
    if (confirmed) revealLandingSnapshot();
    else dropLandingSnapshot();
    start();
  });
  window.setTimeout(start, CONFIRMATION_WAIT_LIMIT_MS);
}

/**
 * A start without a stored session: the static sign-in screen is the whole
 * screen until the user reaches it, so the interface loads only then. The
 * bundle's start is confirmed here, since the interface may never run in it;
 * after the first frame, which a message to the host would hold back.
 */
function waitOnSignInScreen(): void {
  showSignInRoute();
  onFirstBootScreenUse(startInterface);
  afterNextFrame(initOta);
}

beginSessionRestore();
readLandingAhead(window.location.pathname);

// Inside the host, say once what the page was laid out at: the host zooms
// the page so that it is 405 CSS pixels wide whatever the window width. The
// line goes to the host as a message: after the first frame.
if (isInHost()) {
  afterNextFrame(() => console.info(`[shell] viewport ${window.innerWidth}x${window.innerHeight}`));
}

if (import.meta.env.DEV) {
  // The development server brings the styles with the code: nothing to paint before it.
  dropLandingSnapshot();
  startInterface();
} else if (bootScreenShown()) {
  waitOnSignInScreen();
} else if (document.visibilityState !== 'visible') {
  startInterface();
} else if (landingSnapshotPrepared()) {
  showLandingCopyOnceConfirmed();
} else {
  startInterface();
}
