// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { setOffline } from '../api/offline';
import { FakeStorage } from '../lib/testing/fakeStorage';
import { ageText, OfflineDataAge } from './OfflineDataAge';

const NOW = Date.UTC(2026, 0, 10, 12, 0, 0);
const MINUTE = 60_000;

let storage: FakeStorage;

function cache(path: string, ts: number | undefined, uid = '7') {
  storage.setItem(`tessel_cache:${path}`, JSON.stringify({ ts, uid, data: {} }));
}

beforeEach(() => {
  storage = new FakeStorage();
  storage.setItem('tessel_uid', '7');
  vi.stubGlobal('localStorage', storage);
  vi.useFakeTimers({ now: NOW, toFake: ['Date', 'setInterval', 'clearInterval'] });
});

afterEach(() => {
  cleanup();
  act(() => setOffline(false));
  vi.useRealTimers();
});

it.each([
  [0, '刚刚'],
  [59_999, '刚刚'],
  [-5 * MINUTE, '刚刚'], // a clock set back
  [MINUTE, '1 分钟前'],
  [59 * MINUTE + 59_999, '59 分钟前'],
  [60 * MINUTE, '1 小时前'],
  [3 * 60 * MINUTE + 1, '3 小时前'],
  [24 * 60 * MINUTE - 1, '23 小时前'],
  [24 * 60 * MINUTE, '1 天前'],
  [50 * 24 * 60 * MINUTE, '50 天前'],
])('an age of %i ms reads "%s"', (age, text) => {
  expect(ageText(NOW - age, NOW)).toBe(text);
});

it('shows the age of the oldest cached answer only while offline, and keeps it current', () => {
  cache('/checkin/habits?date=2026-01-10', NOW - 5 * MINUTE);
  cache('/checkin/calendar?month=2026-01', NOW - 3 * 60 * MINUTE);
  const view = render(
    <OfflineDataAge paths={['/checkin/habits?date=2026-01-10', '/checkin/calendar?month=2026-01']} />,
  );
  expect(view.container.textContent).toBe('');

  act(() => setOffline(true));
  expect(view.container.textContent).toBe('离线 · 数据更新于 3 小时前');
  act(() => vi.advanceTimersByTime(60 * MINUTE));
  expect(view.container.textContent).toBe('离线 · 数据更新于 4 小时前');

  act(() => setOffline(false));
  expect(view.container.textContent).toBe('');
});

it.each([
  { name: 'nothing is cached', entry: undefined },
  { name: "the cached answer is another user's", entry: { ts: NOW, uid: '8' } },
  { name: 'the cached answer carries no time', entry: { ts: undefined, uid: '7' } },
])('shows nothing offline when $name', ({ entry }) => {
  if (entry) cache('/checklists?archived=0', entry.ts, entry.uid);
  act(() => setOffline(true));
  const view = render(<OfflineDataAge paths="/checklists?archived=0" />);
  expect(view.container.textContent).toBe('');
});
