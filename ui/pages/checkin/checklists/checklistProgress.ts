// Local changes to checklists, with the progress fields recomputed exactly
// as the backend computes them.
import type { Checklist, ChecklistItem } from '../../../api/checkin/types';

/** `total`, `done`, `percent` (0 for no items) and `completed` (at least one item, all done). */
export function withProgress(list: Checklist): Checklist {
  const total = list.items.length;
  const done = list.items.filter((item) => item.done).length;
  return {
    ...list,
    total,
    done,
    percent: total === 0 ? 0 : done / total,
    completed: total > 0 && done === total,
  };
}

function withItems(list: Checklist, items: ChecklistItem[]): Checklist {
  return withProgress({ ...list, items });
}

export function toggledItem(list: Checklist, itemId: number): Checklist {
  return withItems(
    list,
    list.items.map((item) => (item.id === itemId ? { ...item, done: !item.done } : item)),
  );
}

export function withoutItem(list: Checklist, itemId: number): Checklist {
  return withItems(
    list,
    list.items.filter((item) => item.id !== itemId),
  );
}

export function withItemAdded(list: Checklist, item: ChecklistItem): Checklist {
  return withItems(list, [...list.items, item]);
}

export function withAllDone(list: Checklist, done: boolean): Checklist {
  return withItems(
    list,
    list.items.map((item) => ({ ...item, done })),
  );
}

/** The lists with one checklist changed. */
export function changeList(
  lists: Checklist[],
  id: number,
  change: (list: Checklist) => Checklist,
): Checklist[] {
  return lists.map((list) => (list.id === id ? change(list) : list));
}
