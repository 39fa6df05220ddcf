// @vitest-environment jsdom
import { act, cleanup, renderHook } from '@testing-library/react';
import { Toast } from 'antd-mobile';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../../api/apiError';
import { checkinApi } from '../../../api/checkin/checkinApi';
import type { CalendarMonth, DayDetail, Habit } from '../../../api/checkin/types';
import { useHabitDay } from './useHabitDay';

vi.mock('antd-mobile', () => ({ Toast: { show: vi.fn() }, Dialog: { confirm: vi.fn() } }));
vi.mock('../../../api/checkin/checkinApi', () => ({
  checkinApi: {
    habits: vi.fn(),
    calendar: vi.fn(),
    check: vi.fn(),
    uncheck: vi.fn(),
    updateHabit: vi.fn(),
    reorderHabits: vi.fn(),
    createHabit: vi.fn(),
    deleteHabit: vi.fn(),
  },
}));

const api = vi.mocked(checkinApi);
const toasts = () =>
  vi.mocked(Toast.show).mock.calls.map(([props]) => (props as { content: string }).content);

function habit(id: number, period: string, done = 0, target = 1): Habit {
  return {
    id,
    name: `习惯${id}`,
    period,
    periodLabel: { day: '每天', week: '每周', year: '每年' }[period] ?? '',
    target,
    done,
    remaining: Math.max(0, target - done),
    percent: Math.min(1, done / target),
    completed: done >= target,
    over: 0,
    countOnDate: done,
    expectedPerDay: 1,
    dayDone: done >= 1,
    streak: 0,
    color: '#1677ff',
    note: '',
    sortOrder: id,
  };
}

function dayOf(date: string, items: Habit[], isFuture = false): DayDetail {
  return { today: '2025-03-07', date, isFuture, summary: { total: items.length, done: 0 }, items };
}

const MONTH: CalendarMonth = { days: [], rate: 0.5 };

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const settle = () => act(async () => {});

async function open(date = '2025-03-07', items = [habit(1, 'day'), habit(2, 'day'), habit(3, 'week')]) {
  api.habits.mockResolvedValue(dayOf(date, items));
  api.calendar.mockResolvedValue(MONTH);
  const select = vi.fn();
  const hook = renderHook(({ day }) => useHabitDay(day, select), { initialProps: { day: date } });
  await settle();
  return hook;
}

const doneOf = (detail: DayDetail | null, id: number) => detail?.items.find((h) => h.id === id)?.done;

beforeEach(() => {
  vi.clearAllMocks();
});
afterEach(cleanup);

describe('reads', () => {
  it('shows a failed normal read in the banner and leaves it alone on a failed silent read', async () => {
    api.habits.mockRejectedValue(new ApiError('offline', '当前离线，且该界面尚无本地缓存'));
    api.calendar.mockResolvedValue(MONTH);
    const { result } = renderHook(() => useHabitDay('2025-03-07', vi.fn()));
    await settle();
    expect(result.current.error).toBe('当前离线，且该界面尚无本地缓存');
    expect(result.current.detail).toBeNull();

    api.calendar.mockRejectedValue(new ApiError('server', '请求失败 (503)'));
    await act(async () => window.dispatchEvent(new Event('focus')));
    expect(result.current.error).toBe('当前离线，且该界面尚无本地缓存');
    expect(result.current.calendar?.data).toBe(MONTH);

    api.habits.mockResolvedValue(dayOf('2025-03-07', []));
    api.calendar.mockResolvedValue(MONTH);
    await act(async () => result.current.retry());
    expect(result.current.error).toBe('');
    expect(result.current.detail?.items).toEqual([]);
  });

  it("keeps a failed day read's error through a change of month, so the list never waits on nothing", async () => {
    api.habits.mockRejectedValue(new ApiError('offline', '当前离线，且该界面尚无本地缓存'));
    api.calendar.mockResolvedValue(MONTH);
    const { result } = renderHook(() => useHabitDay('2025-03-07', vi.fn()));
    await settle();
    api.calendar.mockReturnValue(new Promise(() => {}));
    await act(async () => result.current.moveMonth(1));
    expect(api.calendar).toHaveBeenLastCalledWith('2025-04');
    expect(result.current.detail).toBeNull();
    expect([result.current.dayError, result.current.error]).toEqual([
      '当前离线，且该界面尚无本地缓存',
      '当前离线，且该界面尚无本地缓存',
    ]);
  });

  it('drops the answer for a date that is no longer selected', async () => {
    const { result, rerender } = await open();
    const late = deferred<DayDetail>();
    api.habits
      .mockReturnValueOnce(late.promise)
      .mockResolvedValueOnce(dayOf('2025-03-09', [habit(9, 'day')]));
    rerender({ day: '2025-03-08' });
    rerender({ day: '2025-03-09' });
    await settle();
    late.resolve(dayOf('2025-03-08', [habit(8, 'day')]));
    await settle();
    expect(result.current.detail?.date).toBe('2025-03-09');
  });

  it('follows the selected date into another month', async () => {
    const { result, rerender } = await open();
    rerender({ day: '2025-04-01' });
    await settle();
    expect(result.current.shownMonth).toBe('2025-04');
    expect(api.calendar).toHaveBeenLastCalledWith('2025-04');
    act(() => result.current.moveMonth(-2));
    await settle();
    expect(result.current.shownMonth).toBe('2025-02');
  });
});

describe('check and undo', () => {
  it('counts at once, fires a burst when completed, then reads the day and the month silently', async () => {
    const { result } = await open();
    const answer = deferred<{ item: Habit }>();
    api.check.mockReturnValue(answer.promise);
    api.habits.mockResolvedValue(
      dayOf('2025-03-07', [habit(1, 'day', 1), habit(2, 'day'), habit(3, 'week')]),
    );

    act(() => result.current.check(habit(1, 'day')));
    expect(doneOf(result.current.detail, 1)).toBe(1);
    expect(result.current.detail?.items[0]).toMatchObject({ completed: true, remaining: 0, countOnDate: 1 });
    expect(api.check).toHaveBeenCalledWith(1, '2025-03-07');

    const reads = api.calendar.mock.calls.length;
    await act(async () => answer.resolve({ item: { ...habit(1, 'day', 1) } }));
    expect(result.current.bursts).toEqual({ 1: 1 });
    expect(api.calendar.mock.calls.length).toBe(reads + 1);
    expect(api.habits).toHaveBeenLastCalledWith('2025-03-07');
  });

  it('fires no burst when the habit is not completed yet', async () => {
    const { result } = await open('2025-03-07', [habit(3, 'week', 0, 3)]);
    api.check.mockResolvedValue({ item: habit(3, 'week', 1, 3) });
    await act(async () => result.current.check(habit(3, 'week', 0, 3)));
    expect(result.current.bursts).toEqual({});
  });

  it.each([
    ['check', new ApiError('refused', '不能为未来的日期打卡'), '不能为未来的日期打卡'],
    ['check', new Error(''), '打卡失败'],
    ['undo', new ApiError('refused', '当天没有可撤销的打卡'), '当天没有可撤销的打卡'],
    ['undo', new Error(''), '撤销失败'],
  ] as const)('puts the restore point back when %s fails (%s)', async (action, error, message) => {
    const { result } = await open('2025-03-07', [habit(1, 'day', 1, 2)]);
    const before = result.current.detail;
    api.check.mockRejectedValue(error);
    api.uncheck.mockRejectedValue(error);
    await act(async () => result.current[action](habit(1, 'day', 1, 2)));
    expect(result.current.detail).toBe(before);
    expect(toasts()).toEqual([message]);
  });

  it('restores exactly its own point, over a later change that succeeded', async () => {
    const { result } = await open();
    const first = deferred<{ item: Habit }>();
    api.check.mockReturnValueOnce(first.promise).mockResolvedValueOnce({ item: habit(2, 'day', 1) });
    const dayBefore = result.current.detail;
    api.habits.mockReturnValue(new Promise(() => {})); // re-reads never answer

    act(() => result.current.check(habit(1, 'day')));
    await act(async () => result.current.check(habit(2, 'day')));
    expect([doneOf(result.current.detail, 1), doneOf(result.current.detail, 2)]).toEqual([1, 1]);

    await act(async () => first.reject(new ApiError('server', '请求失败 (500)')));
    expect(result.current.detail).toBe(dayBefore);
  });

  it('sends nothing for a future day', async () => {
    api.habits.mockResolvedValue(dayOf('2025-03-09', [habit(1, 'day')], true));
    api.calendar.mockResolvedValue(MONTH);
    const { result } = renderHook(() => useHabitDay('2025-03-09', vi.fn()));
    await settle();
    act(() => result.current.check(habit(1, 'day')));
    expect(api.check).not.toHaveBeenCalled();
    expect(doneOf(result.current.detail, 1)).toBe(0);
  });
});

describe('drop', () => {
  it('changes the period first, then sends the whole day in the new order', async () => {
    const { result } = await open('2025-03-07', [habit(1, 'day'), habit(2, 'day'), habit(5, 'year')]);
    const calls: string[] = [];
    api.updateHabit.mockImplementation(
      async (id, body) => void calls.push(`update ${id} ${JSON.stringify(body)}`),
    );
    api.reorderHabits.mockImplementation(async (ids) => void calls.push(`reorder ${ids.join(',')}`));
    api.habits.mockClear().mockReturnValue(new Promise(() => {}));

    await act(async () => result.current.drop(habit(1, 'day'), 5, false, 'year'));
    expect(calls).toEqual(['update 1 {"period":"year"}', 'reorder 2,1,5']);
    expect(result.current.detail?.items.map((h) => [h.id, h.period, h.periodLabel, h.sortOrder])).toEqual([
      [2, 'day', '每天', 0],
      [1, 'year', '每年', 1],
      [5, 'year', '每年', 2],
    ]);
    // Its counts now belong to another period: they are read again.
    expect(api.habits).toHaveBeenCalledWith('2025-03-07');
  });

  it('sends nothing for a drop onto itself, reads nothing after a plain reorder, and restores on failure', async () => {
    const { result } = await open();
    api.habits.mockClear();
    await act(async () => result.current.drop(habit(2, 'day'), 2, true, 'day'));
    expect(api.reorderHabits).not.toHaveBeenCalled();

    api.reorderHabits.mockResolvedValueOnce({});
    await act(async () => result.current.drop(habit(2, 'day'), 1, false, 'day'));
    expect(result.current.detail?.items.map((h) => h.id)).toEqual([2, 1, 3]);
    expect(api.habits).not.toHaveBeenCalled();
    const reordered = result.current.detail;

    api.reorderHabits.mockRejectedValue(new Error(''));
    await act(async () => result.current.drop(habit(1, 'day'), 2, false, 'day'));
    expect(result.current.detail).toBe(reordered);
    expect(toasts()).toEqual(['排序保存失败']);
  });
});
