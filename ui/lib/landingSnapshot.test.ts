// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toDateStr } from './calendar/shanghaiDay';
import {
  captureLandingSnapshot,
  dropLandingSnapshot,
  LANDING_SNAPSHOT_KEY,
  revealLandingSnapshot,
  SNAPSHOT_LIMIT,
  type LandingSnapshot,
} from './landingSnapshot';
import { FakeStorage } from './testing/fakeStorage';

const earlyScript = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), '../public/landing-snapshot.js'),
  'utf8',
);

let storage: FakeStorage;

/** The page as index.html has it when the early script runs: the entry script and an empty #root. */
function startPage(path = '/checkin') {
  window.history.replaceState(null, '', path);
  document.head.innerHTML = '<script type="module" src="/assets/index-abc.js"></script>';
  document.body.innerHTML = '<div id="root"></div>';
}

const layer = () => document.getElementById('landing-snapshot');
const stored = () => JSON.parse(storage.getItem(LANDING_SNAPSHOT_KEY) ?? 'null') as LandingSnapshot | null;

/** Takes a copy of `html` as the live landing of user 7. */
function capture(html: string) {
  startPage();
  document.getElementById('root')!.innerHTML = html;
  captureLandingSnapshot();
}

describe('the landing copy', () => {
  beforeEach(() => {
    storage = new FakeStorage();
    storage.setItem('tessel_token', 'tok');
    storage.setItem('tessel_uid', '7');
    vi.stubGlobal('localStorage', storage);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('is prepared, hidden, on the next start before the interface runs, as markup that can run nothing', () => {
    capture(
      '<div class="mobile-shell"><div class="habit-card" onclick="window.__ran = 1">跑步 1/1</div>' +
        '<a href=" javascript:void(window.__ran = 2)">链接</a><img src="x.png" onerror="window.__ran = 3">' +
        '<script>window.__ran = 4</script><iframe src="/x"></iframe></div>',
    );
    expect(stored()).toMatchObject({ uid: '7', day: toDateStr() });

    startPage();
    new Function(earlyScript)();
    const copy = layer();
    expect(copy?.nextElementSibling?.id).toBe('root');
    expect(copy?.getAttribute('aria-hidden')).toBe('true');
    // Shown only once the backend confirmed the session.
    expect(copy?.hidden).toBe(true);
    revealLandingSnapshot();
    expect(copy?.hidden).toBe(false);
    expect(copy?.querySelector('.habit-card')?.textContent).toBe('跑步 1/1');
    expect(copy?.querySelector('script, iframe')).toBeNull();
    expect(copy?.querySelector('[onclick], [onerror]')).toBeNull();
    expect(copy?.querySelector('a')?.hasAttribute('href')).toBe(false);
    expect(copy?.querySelector('img')?.getAttribute('src')).toBe('x.png');
    expect((window as { __ran?: number }).__ran).toBeUndefined();
  });

  it.each<[string, () => void]>([
    ['signed out', () => storage.removeItem('tessel_token')],
    ['signed in as someone else', () => storage.setItem('tessel_uid', '8')],
    [
      'another day',
      () => storage.setItem(LANDING_SNAPSHOT_KEY, JSON.stringify({ ...stored(), day: '2001-01-01' })),
    ],
    [
      'another bundle',
      () =>
        storage.setItem(
          LANDING_SNAPSHOT_KEY,
          JSON.stringify({ ...stored(), entry: 'http://x/assets/index-old.js' }),
        ),
    ],
    ['a damaged copy', () => storage.setItem(LANDING_SNAPSHOT_KEY, '{"uid":')],
    ['a path that opens another tab', () => startPage('/task')],
  ])('is not prepared when %s', (_, change) => {
    capture('<div class="habit-card">跑步</div>');
    startPage();
    change();
    new Function(earlyScript)();
    expect(layer()).toBeNull();
  });

  it('goes when the interface drops it, or by itself after a while', () => {
    vi.useFakeTimers();
    capture('<div class="habit-card">跑步</div>');
    startPage();
    new Function(earlyScript)();
    expect(layer()).not.toBeNull();
    dropLandingSnapshot();
    expect(layer()).toBeNull();

    startPage();
    new Function(earlyScript)();
    vi.advanceTimersByTime(4_999);
    expect(layer()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(layer()).toBeNull();
  });

  it('is not taken while the previous copy is in place or with nobody signed in', () => {
    capture('<div class="habit-card">跑步</div>');
    const first = storage.getItem(LANDING_SNAPSHOT_KEY);

    startPage();
    new Function(earlyScript)();
    document.getElementById('root')!.innerHTML = '<div class="loading-line"></div>';
    captureLandingSnapshot();
    expect(storage.getItem(LANDING_SNAPSHOT_KEY)).toBe(first);

    storage.removeItem('tessel_uid');
    capture('<div class="habit-card">游泳</div>');
    expect(storage.getItem(LANDING_SNAPSHOT_KEY)).toBe(first);
  });

  it('leaves out a burst still playing, which would replay in the copy', () => {
    capture(
      '<div class="habit-card">跑步<div class="celebrate"><span class="celebrate-dot"></span></div></div>',
    );
    expect(stored()?.html).toBe('<div class="habit-card">跑步</div>');
    expect(document.querySelector('#root .celebrate')).not.toBeNull();
  });

  it('is forgotten rather than kept stale when the landing grew too large to keep', () => {
    capture('<div class="habit-card">跑步</div>');
    capture(`<div class="habit-card">${'长'.repeat(SNAPSHOT_LIMIT)}</div>`);
    expect(stored()).toBeNull();
  });
});
