import { describe, expect, it } from 'vitest';
import { compareVersion, fmtBuildId, parseVersionFields } from './version';

describe('parseVersionFields', () => {
  it.each([
    ['0.2.0-ota', [0, 2, 0]],
    ['v1.10.3', [1, 10, 3]],
    ['  2.0 ', [2, 0]],
    ['1.0.0-rc2', [1, 0, 0, 2]],
    ['', []],
    [null, []],
    [undefined, []],
    ['beta', []],
  ])('%j → %j', (text, fields) => {
    expect(parseVersionFields(text)).toEqual(fields);
  });
});

describe('compareVersion', () => {
  it.each([
    ['0.2', '0.2.0', 0],
    ['0.10.0', '0.9.9', 1],
    ['0.9.9', '0.10.0', -1],
    ['v1.2.3', '1.2.3', 0],
    ['1.0.0-beta', '1.0.0', 0],
    ['1.0.0-rc2', '1.0.0', 1],
    [undefined, '0', 0],
    [null, '0.0.1', -1],
    ['0.2.2', '0.2.1', 1],
  ] as const)('%j vs %j → %i', (a, b, order) => {
    expect(compareVersion(a, b)).toBe(order);
  });
});

describe('fmtBuildId', () => {
  it.each([
    ['seq- text', 'seq-1700000000000', '20231115061320'],
    ['milliseconds as a number', 1700000000000, '20231115061320'],
    ['milliseconds as text', '1700000000000', '20231115061320'],
    ['a 14-digit text', '20231115061320', '20231115061320'],
    ['14 digits as a number are milliseconds', 20231115061320, '26110206181101'],
    ['crossing midnight in Beijing', Date.UTC(2026, 11, 31, 16, 0, 5), '20270101000005'],
    ['letters', 'abc', ''],
    ['seq- with letters', 'seq-abc', ''],
    ['zero', 0, ''],
    ['negative', -5, ''],
    ['empty text', '', ''],
    ['null', null, ''],
    ['undefined', undefined, ''],
    ['infinite', Infinity, ''],
  ] as const)('%s', (_name, value, expected) => {
    expect(fmtBuildId(value)).toBe(expected);
  });
});
