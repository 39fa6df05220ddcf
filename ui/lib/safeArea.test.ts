import { expect, it } from 'vitest';
import { safeTopPx } from './safeArea';

const ANDROID = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126 Mobile Safari/537.36';
const DESKTOP =
  'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';

// Screen 405 × 800 throughout; the view is what the page gets of it.
it.each([
  { name: 'desktop, whatever the sizes', ua: DESKTOP, probe: 30, view: [405, 760], top: 0 },
  { name: 'status bar from the size difference', ua: ANDROID, probe: 0, view: [405, 768], top: 32 },
  { name: 'probe larger than the difference', ua: ANDROID, probe: 40, view: [405, 768], top: 40 },
  { name: 'a difference of 120 is no status bar', ua: ANDROID, probe: 0, view: [405, 680], top: 24 },
  { name: 'below 4 px falls back to 24', ua: ANDROID, probe: 3, view: [405, 800], top: 24 },
  { name: 'landscape ignores the difference', ua: ANDROID, probe: 10, view: [780, 380], top: 10 },
])('$name → $top px', ({ ua, probe, view, top }) => {
  const [viewWidth, viewHeight] = view;
  expect(
    safeTopPx({
      userAgent: ua,
      probeInset: probe,
      screenWidth: 405,
      screenHeight: 800,
      viewWidth,
      viewHeight,
    }),
  ).toBe(top);
});
