import { describe, expect, it } from 'vitest';
import {
  clockTime,
  formatBytes,
  formatUptime,
  isNetworkFailure,
  meterPercent,
  percentOf,
  round1,
  round1Text,
} from './format';

describe('formatBytes', () => {
  it.each<[number | undefined, string]>([
    [undefined, '0 B'],
    [0, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [123456789, '118 MB'],
    [1073741824, '1.0 GB'],
    [107374182400, '100 GB'],
    // Past TB the unit stays TB.
    [1024 ** 5 * 3, '3072 TB'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe('formatUptime', () => {
  it.each<[unknown, string]>([
    [90061, '1天1小时'],
    [3599, '0小时'],
    [86400 * 3 + 7200, '3天2小时'],
    ['x', '0小时'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(formatUptime(seconds)).toBe(text);
  });
});

describe('percentages', () => {
  it.each<[number, number, number]>([
    [50, 200, 25],
    [300, 200, 100],
    [5, 0, 0],
    [5, -1, 0],
  ])('%s of %s is %s %%', (used, total, percent) => {
    expect(percentOf(used, total)).toBe(percent);
  });

  it.each<[unknown, number]>([
    [85, 85],
    [-3, 0],
    [140, 100],
    ['85', 0],
    [Number.NaN, 0],
  ])('a meter of %s fills %s %%', (value, fill) => {
    expect(meterPercent(value)).toBe(fill);
  });
});

describe('round1', () => {
  it.each<[number | null | undefined, number | null]>([
    [21.25, 21.3],
    [-2.25, -2.2],
    [21.24, 21.2],
    [-2.26, -2.3],
    [0.05, 0.1],
    [null, null],
    [undefined, null],
  ])('%s rounds to %s', (value, rounded) => {
    expect(round1(value)).toBe(rounded);
  });

  it('shows no text without a value', () => {
    expect(round1Text(null)).toBe('');
    expect(round1Text(22)).toBe('22');
  });
});

it('reads clock times in local time and leaves unreadable texts alone', () => {
  const local = new Date(2026, 2, 5, 7, 4);
  expect(clockTime(local.toISOString())).toBe('07:04');
  expect(clockTime('not a time')).toBe('not a time');
  expect(clockTime('')).toBe('');
});

describe('isNetworkFailure', () => {
  it.each<[string | undefined, boolean]>([
    ['connect ETIMEDOUT 10.0.0.1:443', true],
    ['TypeError: fetch failed', true],
    ['read ECONNRESET', true],
    ['getaddrinfo ENOTFOUND api.io.mi.com', true],
    ['Request Timeout', true],
    ['Network unreachable', true],
    ['socket hang up', true],
    ['The operation was aborted', true],
    ['登录凭据已失效', false],
    ['', false],
    [undefined, false],
  ])('%s → %s', (text, network) => {
    expect(isNetworkFailure(text)).toBe(network);
  });
});
