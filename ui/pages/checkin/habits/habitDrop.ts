// Dropping a dragged habit onto another card: it may change period (moving
// to the target's group) and takes its place before or after the target; the
// whole day is then numbered again.
import type { Habit } from '../../../api/checkin/types';
import { allGroups } from './habitGroups';

export interface DropPlan {
  /** The day's habits in the new order, each with `sortOrder` = its position. */
  items: Habit[];
  /** The ids of the whole day in the new order. */
  ids: number[];
  /** Set when the dragged habit changes period. */
  newPeriod?: string;
}

const GROUP_PERIOD_LABELS: Record<string, string> = { day: '每天', week: '每周', month: '每月' };

/** The label of a group's own period; for the last group, the target habit's label. */
function labelOf(period: string, target: Habit): string {
  return Object.hasOwn(GROUP_PERIOD_LABELS, period) ? GROUP_PERIOD_LABELS[period] : target.periodLabel;
}

/** The new order of the day, or null when the drop changes nothing. */
export function planDrop(
  items: readonly Habit[],
  dragged: Habit,
  targetId: number,
  after: boolean,
  targetPeriod?: string,
): DropPlan | null {
  const groups = allGroups(items);
  const targetGroup = groups.find((group) => group.habits.some((habit) => habit.id === targetId));
  if (!targetGroup) return null;
  const reordered = targetGroup.habits.filter((habit) => habit.id !== dragged.id);
  const targetIndex = reordered.findIndex((habit) => habit.id === targetId);
  if (targetIndex < 0) return null;
  const target = reordered[targetIndex];

  const current = items.find((habit) => habit.id === dragged.id) ?? dragged;
  const periodChanges = targetPeriod !== undefined && targetPeriod !== '' && targetPeriod !== current.period;
  const moved: Habit = periodChanges
    ? { ...current, period: targetPeriod, periodLabel: labelOf(targetPeriod, target) }
    : current;
  reordered.splice(after ? targetIndex + 1 : targetIndex, 0, moved);

  const order = groups.flatMap((group) =>
    group.key === targetGroup.key ? reordered : group.habits.filter((habit) => habit.id !== dragged.id),
  );
  const numbered = order.map((habit, position) => ({ ...habit, sortOrder: position }));
  return {
    items: numbered,
    ids: numbered.map((habit) => habit.id),
    newPeriod: periodChanges ? targetPeriod : undefined,
  };
}
