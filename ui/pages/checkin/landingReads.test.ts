// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStorage } from '../../lib/testing/fakeStorage';

const readPathAhead = vi.fn();
vi.mock('../../api/client', async (original) => ({
  ...(await original<typeof import('../../api/client')>()),
  readPathAhead: (path: string) => readPathAhead(path),
}));

describe('readLandingAhead', () => {
  beforeEach(() => {
    readPathAhead.mockClear();
    const storage = new FakeStorage();
    storage.setItem('tessel_token', 'tok');
    storage.setItem('tessel_uid', '7');
    vi.stubGlobal('localStorage', storage);
  });

  it.each([
    ['/', 4],
    ['/index.html', 4], // the desktop host's start page lands on the check-in tab
    ['/checkin', 4],
    ['/task', 0],
    ['/login', 0],
  ])('%s starts %i reads ahead', async (path, count) => {
    const { readLandingAhead } = await import('./landingReads');
    readLandingAhead(path);
    expect(readPathAhead).toHaveBeenCalledTimes(count);
    if (count) expect(readPathAhead.mock.calls[0][0]).toMatch(/^\/checkin\/habits\?date=/);
  });

  it('starts nothing without a stored session', async () => {
    localStorage.removeItem('tessel_token');
    const { readLandingAhead } = await import('./landingReads');
    readLandingAhead('/');
    expect(readPathAhead).not.toHaveBeenCalled();
  });
});
