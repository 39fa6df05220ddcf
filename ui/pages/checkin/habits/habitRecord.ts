// Local changes to habit records before the backend answers, with the
// derived fields recomputed exactly as the backend computes them.
import type { DayDetail, Habit } from '../../../api/checkin/types';

/** `remaining`, `percent`, `completed`, `over` and `dayDone` from the counts. */
export function withDerived(habit: Habit): Habit {
  const target = habit.target;
  return {
    ...habit,
    remaining: Math.max(0, target - habit.done),
    percent: Math.min(1, habit.done / target),
    completed: habit.done >= target,
    over: Math.max(0, habit.done - target),
    dayDone: (habit.countOnDate ?? 0) >= habit.expectedPerDay,
  };
}

/** One more check on the day. */
export function checkedOnce(habit: Habit): Habit {
  return withDerived({ ...habit, done: habit.done + 1, countOnDate: (habit.countOnDate ?? 0) + 1 });
}

/** One check fewer on the day, never below 0. */
export function uncheckedOnce(habit: Habit): Habit {
  return withDerived({
    ...habit,
    done: Math.max(0, habit.done - 1),
    countOnDate: Math.max(0, (habit.countOnDate ?? 0) - 1),
  });
}

/** The day detail with one habit changed. */
export function changeHabit(detail: DayDetail, id: number, change: (habit: Habit) => Habit): DayDetail {
  return { ...detail, items: detail.items.map((habit) => (habit.id === id ? change(habit) : habit)) };
}
