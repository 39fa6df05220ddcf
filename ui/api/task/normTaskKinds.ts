import { cutText } from '../../lib/task/text';
import { textOf } from './conventions';
import { MAX_KIND, MAX_TASK_KINDS } from './limits';

/** The task kinds of a list: texts trimmed and cut, empty and repeated ones dropped, at most 30; undefined for a non-list. */
export function normTaskKinds(value: unknown): string[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const kinds: string[] = [];
  for (const element of value) {
    const kind = cutText(textOf(element).trim(), MAX_KIND);
    if (kind !== '' && !kinds.includes(kind)) kinds.push(kind);
    if (kinds.length === MAX_TASK_KINDS) break;
  }
  return kinds;
}
