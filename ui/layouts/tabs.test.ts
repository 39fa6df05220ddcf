import { expect, it } from 'vitest';
import { activeTabKey } from './tabs';

it.each([
  ['/checkin', '/checkin'],
  ['/task', '/task'],
  ['/task/list', '/task'],
  ['/task/123', '/task'],
  ['/macro/news/7', '/macro'],
  ['/monitor/server/abc', '/monitor'],
  ['/me', '/me'],
  ['/taskx', '/checkin'],
  ['/', '/checkin'],
  ['/login', '/checkin'],
])('%s activates %s', (path, key) => {
  expect(activeTabKey(path)).toBe(key);
});
