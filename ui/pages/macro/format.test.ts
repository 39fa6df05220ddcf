import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fmtDate, fmtDateTime, normaliseNewsBody } from './format';

describe('fmtDate and fmtDateTime', () => {
  beforeEach(() => {
    vi.stubEnv('TZ', 'Asia/Shanghai');
  });
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it.each([
    ['2026-03-04T17:05:00Z', '2026-03-05', '2026-03-05 01:05'],
    ['2026-01-09T08:00:00+08:00', '2026-01-09', '2026-01-09 08:00'],
    ['昨天', '昨天', '昨天'],
    ['', '', ''],
    [undefined, '', ''],
    [null, '', ''],
  ])('%s → %s / %s', (value, date, dateTime) => {
    expect(fmtDate(value)).toBe(date);
    expect(fmtDateTime(value)).toBe(dateTime);
  });
});

describe('normaliseNewsBody', () => {
  it.each([
    [
      'first paragraph, ideographic spaces, trailing spaces and four breaks',
      '第一段\u3000\u3000第二段  \n\n\n\n结尾',
      '第一段\n第二段\n\n结尾',
    ],
    ['no-break spaces become spaces; ends trimmed', '  \u00a0A\u00a0B \t\nC\n ', 'A B\nC'],
    ['a run of ideographic spaces is one break', 'A\u3000\u3000\u3000B\u3000C', 'A\nB\nC'],
    ['text without markers is unchanged', '一段话。', '一段话。'],
  ])('%s', (_name, input, expected) => {
    expect(normaliseNewsBody(input)).toBe(expected);
  });

  it('shows empty or absent text as is', () => {
    expect(normaliseNewsBody('')).toBe('');
    expect(normaliseNewsBody(undefined)).toBeUndefined();
  });
});
