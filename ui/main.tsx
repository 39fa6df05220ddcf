// The entry: what index.html paints before any of the interface's code runs
// (the static sign-in screen, or a known user's landing as last shown) gets
// its frame first; evaluating the interface and its first render would hold
// that frame back by a few hundred milliseconds otherwise.
import { landingSnapshotShown } from './lib/landingSnapshot';
import { bootScreenShown } from './pages/bootScreen';

/** Frames may never come while the window is hidden (a start at log-on): then at most this late. */
const FRAME_WAIT_LIMIT_MS = 100;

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

// The development server brings the styles with the code: nothing to paint before it.
const staticScreenShown = !import.meta.env.DEV && (bootScreenShown() || landingSnapshotShown());
if (staticScreenShown && document.visibilityState === 'visible') afterNextFrame(startInterface);
else startInterface();
