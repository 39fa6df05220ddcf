// A signed-in start of web bundles in Debian's Chromium, side by side: the
// stored session of a user already known on this device, the route
// /checkin, navigation start → the first frame that shows a habit card.
// Every bundle gets its own stand-in backend, seeded alike, and the bundles
// alternate within every run so that drift of the machine's load hits all
// alike; the figures are medians over the runs. Run by hand:
//
//   node bench/startup/landingWeb.mjs --bundle old=/tmp/old-dist-web --bundle new=ui/dist-web
//        [--runs 9] [--throttle 4]
//
// `--throttle` slows the page's JavaScript by that factor (CDP), roughly the
// desktop host's slower engine. Besides the landing frame it reports when the
// entry script ran (DOMContentLoaded), when "/api/auth/me" and the day's
// habits were requested, and when the habits' answer arrived.
import path from 'node:path';
import { apiCall, apiSignIn } from '../../e2e/browser/syncSupport.js';
import { launchBrowser, signInWithDefaults, startBackend, VIEWPORT } from '../../e2e/browser/harness.js';

const HABITS = ['喝水', '健身', '读书', '早睡'];

function options() {
  const bundles = [];
  let runs = 9;
  let throttle = 1;
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i++) {
    const value = argv[i + 1];
    if (argv[i] === '--bundle') {
      const [name, dir] = value.split('=');
      bundles.push({ name, dir: path.resolve(dir) });
      i++;
    } else if (argv[i] === '--runs') {
      runs = Number(value);
      i++;
    } else if (argv[i] === '--throttle') {
      throttle = Number(value);
      i++;
    } else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (bundles.length === 0) bundles.push({ name: 'current', dir: path.resolve('ui/dist-web') });
  return { bundles, runs, throttle };
}

// Checked in the frame itself, as marks.js does: what is in the DOM then is
// what the frame paints.
function watchLanding() {
  const check = () => {
    if (document.querySelector('.habit-card')) window.__landingAt = performance.now();
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

function timesOf() {
  const requested = (part) => {
    const entry = performance.getEntriesByType('resource').find((e) => e.name.includes(part));
    return entry ? { start: entry.startTime, end: entry.responseEnd } : { start: NaN, end: NaN };
  };
  const navigation = performance.getEntriesByType('navigation')[0];
  return {
    dcl: navigation.domContentLoadedEventStart,
    me: requested('/api/auth/me').start,
    habits: requested('/api/checkin/habits?').start,
    habitsAnswered: requested('/api/checkin/habits?').end,
    landing: window.__landingAt,
  };
}

/** A backend serving `dir`, the default account with a few daily habits, and a browser state signed in once. */
async function prepare(browser, bundle) {
  const backend = await startBackend({ uiDir: bundle.dir });
  const { token } = await apiSignIn(backend.origin);
  for (const name of HABITS)
    await apiCall(backend.origin, token, '/checkin/habits', { name, period: 'day', target: 1 });
  const context = await browser.newContext({ viewport: VIEWPORT, locale: 'zh-CN' });
  const page = await context.newPage();
  await signInWithDefaults(page, backend.origin);
  await page.locator('.habit-card').first().waitFor();
  // A start after the sign-in: this device now knows the user ("/auth/me" cached).
  await page.reload();
  await page.locator('.habit-card').first().waitFor();
  const storageState = await context.storageState();
  await context.close();
  return { ...bundle, backend, storageState, samples: [] };
}

async function measure(browser, prepared, throttle) {
  const context = await browser.newContext({
    viewport: VIEWPORT,
    locale: 'zh-CN',
    storageState: prepared.storageState,
  });
  try {
    await context.addInitScript(watchLanding);
    const page = await context.newPage();
    if (throttle > 1) {
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
    }
    await page.goto(`${prepared.backend.origin}/checkin`);
    await page.waitForFunction(() => window.__landingAt !== undefined, null, { timeout: 30_000 });
    return await page.evaluate(timesOf);
  } finally {
    await context.close();
  }
}

const median = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const { bundles, runs, throttle } = options();
const browser = await launchBrowser();
const prepared = [];
try {
  for (const bundle of bundles) prepared.push(await prepare(browser, bundle));
  // One unmeasured start each: the first launch of a page pays for cold disk caches.
  for (const p of prepared) await measure(browser, p, throttle);
  for (let run = 0; run < runs; run++) {
    const order = run % 2 === 0 ? prepared : [...prepared].reverse();
    for (const p of order) p.samples.push(await measure(browser, p, throttle));
  }
  const keys = ['dcl', 'me', 'habits', 'habitsAnswered', 'landing'];
  console.log(
    `signed-in start, ${runs} runs, CPU throttle ${throttle}×, ms after navigation start (medians)`,
  );
  console.log(['bundle', ...keys].map((k) => k.padStart(15)).join(''));
  for (const p of prepared) {
    const row = keys.map((k) => median(p.samples.map((s) => s[k])).toFixed(1));
    console.log([p.name, ...row].map((v) => String(v).padStart(15)).join(''));
  }
  for (const p of prepared)
    console.log(`${p.name} landing per run: ${p.samples.map((s) => Math.round(s.landing)).join(' ')}`);
} finally {
  await browser.close();
  for (const p of prepared) await p.backend.stop();
}
