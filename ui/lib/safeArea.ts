// Top safe-area calibration: sets --safe-top. Only Android web views need a
// measured status bar; everywhere else (the desktop host included) it is 0.

const ORIENTATION_SETTLE_MS = 120;
const MAX_STATUS_BAR_PX = 120;
const MIN_TOP_PX = 4;
const FALLBACK_TOP_PX = 24;

export interface SafeTopInputs {
  userAgent: string;
  probeInset: number;
  screenWidth: number;
  screenHeight: number;
  viewWidth: number;
  viewHeight: number;
}

export function safeTopPx(inputs: SafeTopInputs): number {
  if (!/android/i.test(inputs.userAgent)) return 0;
  const portrait = inputs.viewWidth <= inputs.viewHeight;
  const d = inputs.screenHeight - inputs.viewHeight;
  const statusBar = portrait && d > 0 && d < MAX_STATUS_BAR_PX ? d : 0;
  const top = Math.max(inputs.probeInset, statusBar);
  return top < MIN_TOP_PX ? FALLBACK_TOP_PX : top;
}

function probeTopInset(): number {
  const probe = document.createElement('div');
  probe.style.cssText =
    'position:fixed;visibility:hidden;pointer-events:none;padding-top:env(safe-area-inset-top,0px)';
  document.body.appendChild(probe);
  const value = parseFloat(getComputedStyle(probe).paddingTop);
  probe.remove();
  return Number.isFinite(value) ? value : 0;
}

export function calibrateSafeTop(): void {
  let top = 0;
  if (/android/i.test(navigator.userAgent)) {
    const viewport = window.visualViewport;
    top = safeTopPx({
      userAgent: navigator.userAgent,
      probeInset: probeTopInset(),
      screenWidth: screen.width,
      screenHeight: screen.height,
      viewWidth: viewport?.width ?? window.innerWidth,
      viewHeight: viewport?.height ?? window.innerHeight,
    });
  }
  document.documentElement.style.setProperty('--safe-top', `${top}px`);
}

/** Calibrates now (or once the document is parsed) and after every viewport change. */
export function startSafeTopCalibration(): void {
  if (document.body) calibrateSafeTop();
  else document.addEventListener('DOMContentLoaded', calibrateSafeTop, { once: true });
  window.addEventListener('orientationchange', () =>
    window.setTimeout(calibrateSafeTop, ORIENTATION_SETTLE_MS),
  );
  window.visualViewport?.addEventListener('resize', calibrateSafeTop);
}
