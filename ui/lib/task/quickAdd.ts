// The quick-add line: an optional time word, then a title that is cut at a
// natural break when the line is too long, the whole line kept as description.
import { cutText } from './text';

export const MAX_TITLE = 30;
const MIN_CUT = 8;

/** White space of every kind, and ASCII, CJK and typographic punctuation that ends a phrase. */
export const SEPARATOR = /^[\s,;!?:"'()[\]\-_/\\|，。；、！？：“”’‘（）【】]$/u;

export function isSeparator(char: string | undefined): boolean {
  return char !== undefined && SEPARATOR.test(char);
}

export const TIME_WORDS = ['本周', '下周', '本月', '下月', '今天', '明天', '后天'] as const;

function localDay(year: number, monthIndex: number, day: number): string {
  const d = new Date(year, monthIndex, day);
  const pad = (n: number, width = 2) => String(n).padStart(width, '0');
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** The date a time word stands for, in the device's own calendar; null for any other word. */
export function dateFromWord(word: string, now: Date | number = Date.now()): string | null {
  const today = new Date(now);
  const [y, m, d] = [today.getFullYear(), today.getMonth(), today.getDate()];
  const toSunday = (7 - today.getDay()) % 7;
  switch (word) {
    case '今天':
      return localDay(y, m, d);
    case '明天':
      return localDay(y, m, d + 1);
    case '后天':
      return localDay(y, m, d + 2);
    case '本周':
      return localDay(y, m, d + toSunday);
    case '下周':
      return localDay(y, m, d + toSunday + 7);
    case '本月':
      return localDay(y, m + 1, 0);
    case '下月':
      return localDay(y, m + 2, 0);
    default:
      return null;
  }
}

export interface TimePrefix {
  markDate: string | null;
  rest: string;
}

export function parseTimePrefix(text: string, now: Date | number = Date.now()): TimePrefix {
  const line = text.trim();
  for (const word of TIME_WORDS) {
    if (!line.startsWith(word)) continue;
    const after = line.slice(word.length);
    if (after === '' || isSeparator(after[0]))
      return { markDate: dateFromWord(word, now), rest: after.trim() };
  }
  return { markDate: null, rest: line };
}

export interface SplitTitle {
  title: string;
  description: string;
}

export function splitTitle(text: string): SplitTitle {
  const line = text.trim();
  if (line.length <= MAX_TITLE) return { title: line, description: '' };
  let cut = MAX_TITLE;
  for (let i = MAX_TITLE; i >= MIN_CUT; i--) {
    if (isSeparator(line[i - 1])) {
      cut = i;
      break;
    }
  }
  const title = cutText(line, cut)
    .replace(/[\s\p{P}]+$/u, '')
    .trim();
  return { title, description: line };
}
