// The habit form's content, its checks and the body it sends.
import type { Habit, HabitBody } from '../../../api/checkin/types';

export const HABIT_COLORS = [
  '#1677ff',
  '#00b578',
  '#ff8f1f',
  '#ff3141',
  '#a855f7',
  '#14b8a6',
  '#f43f9e',
] as const;
export const HABIT_NAME_MAX = 20;
export const HABIT_TARGET_MIN = 1;
export const HABIT_TARGET_MAX = 999;

export interface HabitForm {
  id?: number;
  name: string;
  period: string;
  target: number | string;
  color: string;
  note: string;
}

export const EMPTY_HABIT_FORM: HabitForm = {
  name: '',
  period: 'day',
  target: 1,
  color: HABIT_COLORS[0],
  note: '',
};

export function formFromHabit(habit: Habit): HabitForm {
  return {
    id: habit.id,
    name: habit.name,
    period: habit.period,
    target: habit.target,
    color: habit.color,
    note: habit.note ?? '',
  };
}

export type HabitFormCheck = { ok: true; body: HabitBody } | { ok: false; message: string };

/** The trimmed name must be 1..20 UTF-16 units; the target is 1 when not a number or 0. */
export function checkHabitForm(form: HabitForm): HabitFormCheck {
  const name = form.name.trim();
  if (!name) return { ok: false, message: '请填写名称' };
  if (name.length > HABIT_NAME_MAX) return { ok: false, message: '名称不能超过 20 个字' };
  const target = Number(form.target);
  return {
    ok: true,
    body: {
      name,
      period: form.period,
      target: Number.isFinite(target) && target !== 0 ? target : 1,
      color: form.color,
      note: form.note,
    },
  };
}
