import { describe, expect, it } from 'vitest';
import { dateFromWord, parseTimePrefix, splitTitle } from './quickAdd';

// Time words count in the device's own calendar. In Los Angeles the instant
// below is still Sunday 2026-10-25, while Shanghai has already reached Monday.
process.env.TZ = 'America/Los_Angeles';
const NOW = new Date('2026-10-26T03:00:00.000Z');

describe('dateFromWord', () => {
  it.each([
    ['今天', '2026-10-25'],
    ['明天', '2026-10-26'],
    ['后天', '2026-10-27'],
    ['本周', '2026-10-25'], // a Sunday ends its own week
    ['下周', '2026-11-01'],
    ['本月', '2026-10-31'],
    ['下月', '2026-11-30'],
    ['昨天', null],
  ])('%s → %s', (word, day) => {
    expect(dateFromWord(word, NOW)).toBe(day);
  });

  it('counts month ends across years and leap days', () => {
    expect(dateFromWord('下月', new Date(2027, 11, 15, 12))).toBe('2028-01-31');
    expect(dateFromWord('下月', new Date(2028, 0, 31, 12))).toBe('2028-02-29');
    expect(dateFromWord('本周', new Date(2026, 9, 26, 12))).toBe('2026-11-01'); // Monday
  });
});

describe('parseTimePrefix', () => {
  it.each([
    ['  明天 交周报 ', '2026-10-26', '交周报'],
    ['今天天气', null, '今天天气'],
    ['本周，开会', '2026-10-25', '，开会'],
    ['后天', '2026-10-27', ''],
    ['下月\u3000复盘', '2026-11-30', '复盘'],
    ['交周报 明天', null, '交周报 明天'],
  ])('%j', (line, markDate, rest) => {
    expect(parseTimePrefix(line, NOW)).toEqual({ markDate, rest });
  });
});

describe('splitTitle', () => {
  const letters = (n: number) => 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'.slice(0, n);

  it.each([
    { name: 'short line kept whole', line: ' 交周报 ', title: '交周报', description: '' },
    { name: 'exactly 30 kept whole', line: letters(30), title: letters(30), description: '' },
    {
      name: 'space at 25 cuts there',
      line: `${letters(24)} ${letters(15)}`,
      title: letters(24),
      description: `${letters(24)} ${letters(15)}`,
    },
    { name: 'no separator cuts at 30', line: letters(40), title: letters(30), description: letters(40) },
    {
      name: 'separator before 8 ignored',
      line: `abcd,${letters(35)}`,
      title: `abcd,${letters(25)}`,
      description: `abcd,${letters(35)}`,
    },
    {
      name: 'trailing punctuation and spaces dropped',
      line: `${letters(20)}！！ ，${letters(20)}`,
      title: letters(20),
      description: `${letters(20)}！！ ，${letters(20)}`,
    },
    {
      name: 'leading comma kept',
      line: '，开会',
      title: '，开会',
      description: '',
    },
    {
      name: 'a surrogate pair at the cut is not split',
      line: `${letters(29)}😀${letters(10)}`,
      title: letters(29),
      description: `${letters(29)}😀${letters(10)}`,
    },
  ])('$name', ({ line, title, description }) => {
    expect(splitTitle(line)).toEqual({ title, description });
  });

  it('cuts after the last CJK separator within the first 30 and drops the trailing bracket', () => {
    const line = `第一部分，第二部分（备注）${'很长的说明'.repeat(5)}`;
    expect(splitTitle(line)).toEqual({ title: '第一部分，第二部分（备注', description: line });
  });
});
