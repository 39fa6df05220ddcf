// The day's habits by period, in display order.
import type { Habit } from '../../../api/checkin/types';

export type GroupKey = 'day' | 'week' | 'month' | 'other';

export interface HabitGroup {
  key: GroupKey;
  label: string;
  habits: Habit[];
}

export const HABIT_GROUPS: readonly { key: GroupKey; label: string }[] = [
  { key: 'day', label: '每天' },
  { key: 'week', label: '每周' },
  { key: 'month', label: '每月' },
  { key: 'other', label: '其它周期' },
];

export function groupKeyOf(period: string): GroupKey {
  return period === 'day' || period === 'week' || period === 'month' ? period : 'other';
}

/** Within a group: `sortOrder` ascending (absent counts as 0), ties by id. */
export function compareHabits(a: Habit, b: Habit): number {
  return (a.sortOrder ?? 0) - (b.sortOrder ?? 0) || a.id - b.id;
}

/** Every group in display order, empty ones included. */
export function allGroups(habits: readonly Habit[]): HabitGroup[] {
  return HABIT_GROUPS.map(({ key, label }) => ({
    key,
    label,
    habits: habits.filter((habit) => groupKeyOf(habit.period) === key).sort(compareHabits),
  }));
}

/** The groups to show: those holding at least one habit. */
export function groupHabits(habits: readonly Habit[]): HabitGroup[] {
  return allGroups(habits).filter((group) => group.habits.length > 0);
}
