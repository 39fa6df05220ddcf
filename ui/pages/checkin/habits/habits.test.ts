import { describe, expect, it } from 'vitest';
import type { Habit } from '../../../api/checkin/types';
import { planDrop } from './habitDrop';
import { checkHabitForm, EMPTY_HABIT_FORM } from './habitForm';
import { groupHabits } from './habitGroups';
import { checkedOnce, uncheckedOnce } from './habitRecord';

function habit(id: number, period: string, fields: Partial<Habit> = {}): Habit {
  const labels: Record<string, string> = { day: '每天', week: '每周', month: '每月', year: '每年' };
  return {
    id,
    name: `习惯${id}`,
    period,
    periodLabel: labels[period] ?? '自定义',
    target: 1,
    done: 0,
    remaining: 1,
    percent: 0,
    completed: false,
    over: 0,
    countOnDate: 0,
    expectedPerDay: 1,
    dayDone: false,
    streak: 0,
    color: '#1677ff',
    note: '',
    ...fields,
  };
}

const derived = (h: Habit) => [h.done, h.countOnDate, h.remaining, h.percent, h.completed, h.over, h.dayDone];

describe('local recomputation', () => {
  it.each([
    // target, done, countOnDate, expectedPerDay → after a check
    [3, 0, 0, 1, [1, 1, 2, 1 / 3, false, 0, true]],
    [3, 2, 0, 2, [3, 1, 0, 1, true, 0, false]],
    [1, 1, 1, 1, [2, 2, 0, 1, true, 1, true]], // "再打一次" raises over
  ])(
    'a check with target %i, done %i, today %i, expected %i',
    (target, done, countOnDate, expectedPerDay, after) => {
      expect(derived(checkedOnce(habit(1, 'week', { target, done, countOnDate, expectedPerDay })))).toEqual(
        after,
      );
    },
  );

  it.each([
    [3, 2, 1, [1, 0, 2, 1 / 3, false, 0, false]],
    [2, 3, 3, [2, 2, 0, 1, true, 0, true]],
    // Done this week but nothing today: the day's count stays at 0.
    [3, 1, 0, [0, 0, 3, 0, false, 0, false]],
    [3, 0, 0, [0, 0, 3, 0, false, 0, false]],
  ])('an undo with target %i, done %i, today %i', (target, done, countOnDate, after) => {
    expect(derived(uncheckedOnce(habit(1, 'week', { target, done, countOnDate })))).toEqual(after);
  });
});

describe('grouping', () => {
  it('shows non-empty groups in period order, sorted by sortOrder then id, other periods last', () => {
    const groups = groupHabits([
      habit(5, 'year', { sortOrder: 0 }),
      habit(4, 'day', { sortOrder: 2 }),
      habit(3, 'day'),
      habit(2, 'day', { sortOrder: 2 }),
      habit(1, 'month', { sortOrder: 1 }),
      habit(6, 'quarter', { sortOrder: -1 }),
    ]);
    expect(groups.map((g) => [g.label, g.habits.map((h) => h.id)])).toEqual([
      ['每天', [3, 2, 4]],
      ['每月', [1]],
      ['其它周期', [6, 5]],
    ]);
  });
});

describe('drop', () => {
  // Shown order: 每天 [1, 2, 3], 每周 [4], 其它周期 [5].
  const day = [
    habit(1, 'day', { sortOrder: 0 }),
    habit(2, 'day', { sortOrder: 1 }),
    habit(3, 'day', { sortOrder: 2 }),
    habit(4, 'week', { sortOrder: 3 }),
    habit(5, 'year', { sortOrder: 4 }),
  ];
  const find = (id: number) => day.find((h) => h.id === id)!;

  it.each([
    ['before a card above', 3, 1, false, 'day', [3, 1, 2, 4, 5]],
    ['after a card above', 3, 1, true, 'day', [1, 3, 2, 4, 5]],
    ['after the last card of its group', 1, 3, true, 'day', [2, 3, 1, 4, 5]],
    ['into another group, before', 2, 4, false, 'week', [1, 3, 2, 4, 5]],
    ['into another group, after', 1, 5, true, 'year', [2, 3, 4, 5, 1]],
    ['out of the last group', 5, 1, false, 'day', [5, 1, 2, 3, 4]],
  ])('%s', (_, dragged, target, after, period, ids) => {
    const plan = planDrop(day, find(dragged), target, after, period)!;
    expect(plan.ids).toEqual(ids);
    expect(plan.items.map((h) => h.id)).toEqual(ids);
    expect(plan.items.map((h) => h.sortOrder)).toEqual([0, 1, 2, 3, 4]);
  });

  it('changes the period and takes the label of the new group', () => {
    const toYear = planDrop(day, find(1), 5, true, 'year')!;
    expect(toYear.newPeriod).toBe('year');
    expect(toYear.items.find((h) => h.id === 1)).toMatchObject({ period: 'year', periodLabel: '每年' });

    const toWeek = planDrop(day, find(5), 4, false, 'week')!;
    expect(toWeek.items.find((h) => h.id === 5)).toMatchObject({ period: 'week', periodLabel: '每周' });

    // Into the last group next to a habit of an unusual period: its label is taken.
    const custom = [...day, habit(6, 'quarter', { sortOrder: 5 })];
    const toCustom = planDrop(custom, find(2), 6, false, 'quarter')!;
    expect(toCustom.items.find((h) => h.id === 2)).toMatchObject({
      period: 'quarter',
      periodLabel: '自定义',
    });

    expect(planDrop(day, find(1), 3, false, 'day')!.newPeriod).toBeUndefined();
  });

  it('does nothing for the dragged card itself or an unknown target', () => {
    expect(planDrop(day, find(2), 2, true, 'day')).toBeNull();
    expect(planDrop(day, find(2), 99, true, 'day')).toBeNull();
  });
});

describe('habit form', () => {
  it.each([
    ['   ', '请填写名称'],
    [` ${'一'.repeat(21)} `, '名称不能超过 20 个字'],
    ['😀'.repeat(11), '名称不能超过 20 个字'], // 22 UTF-16 units
  ])('refuses the name %j', (name, message) => {
    expect(checkHabitForm({ ...EMPTY_HABIT_FORM, name })).toEqual({ ok: false, message });
  });

  it.each([
    [' 喝水 ', 8, { name: '喝水', target: 8 }],
    ['一'.repeat(20), '12', { name: '一'.repeat(20), target: 12 }],
    ['读书', '', { target: 1 }],
    ['读书', 'abc', { target: 1 }],
    ['读书', 0, { target: 1 }],
  ])('sends %j with target %j', (name, target, expected) => {
    const check = checkHabitForm({ ...EMPTY_HABIT_FORM, name, target });
    expect(check.ok && check.body).toMatchObject({ period: 'day', color: '#1677ff', note: '', ...expected });
  });
});
