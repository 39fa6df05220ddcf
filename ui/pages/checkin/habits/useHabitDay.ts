// The calendar view's data: the shown month's calendar and the selected
// day's habits, with the check, undo, save, archive and drop actions.
// Answers for a month or date that is no longer shown are dropped, and a
// restore point is put back only while its date is still selected.
import { Dialog, Toast } from 'antd-mobile';
import { useCallback, useEffect, useRef, useState } from 'react';
import { checkinApi } from '../../../api/checkin/checkinApi';
import type { CalendarMonth, DayDetail, Habit, HabitBody } from '../../../api/checkin/types';
import { toastError } from '../../../behaviours/errorMessage';
import { changeOptimistically } from '../../../behaviours/optimistic';
import { readInto, type ReadMode } from '../../../behaviours/readModes';
import { useRefreshOnVisible } from '../../../behaviours/RefreshOnVisible';
import { useShownState } from '../../../behaviours/useShownState';
import { addMonths, monthOf } from '../../../lib/calendar/calendar';
import { toDateStr } from '../../../lib/calendar/shanghaiDay';
import { planDrop } from './habitDrop';
import { changeHabit, checkedOnce, uncheckedOnce } from './habitRecord';

export interface HabitDay {
  shownMonth: string;
  /** The calendar of the shown month, or the last one until it arrives; null before the first. */
  calendar: { month: string; data: CalendarMonth } | null;
  detail: DayDetail | null;
  /** The failed normal read of the day, or else of the month, for the banner. */
  error: string;
  /** Set while the day's normal read failed: the list shows no loading line then. */
  dayError: string;
  bursts: Record<number, number>;
  moveMonth: (n: number) => void;
  goToday: () => void;
  retry: () => void;
  check: (habit: Habit) => void;
  undo: (habit: Habit) => void;
  /** Resolves true when saved. */
  save: (id: number | undefined, body: HabitBody) => Promise<boolean>;
  archive: (habit: Habit) => void;
  drop: (habit: Habit, targetId: number, after: boolean, targetPeriod: string | undefined) => void;
}

export function useHabitDay(selectedDate: string, selectDate: (date: string) => void): HabitDay {
  const [shownMonth, setShownMonth] = useState(() => monthOf(selectedDate));
  const [calendar, setCalendar] = useState<HabitDay['calendar']>(null);
  const [detail, setDetail, readDetail] = useShownState<DayDetail | null>(null);
  // Apart, so that a month read starting cannot clear the failure of the day's read.
  const [calendarError, setCalendarError] = useState('');
  const [dayError, setDayError] = useState('');
  const [bursts, setBursts] = useState<Record<number, number>>({});

  // What is shown right now, for dropping late answers.
  const shown = useRef({ date: selectedDate, month: shownMonth });
  shown.current = { date: selectedDate, month: shownMonth };

  const loadCalendar = useCallback((mode: ReadMode) => {
    const month = shown.current.month;
    const stillShown = () => shown.current.month === month;
    return readInto({
      mode,
      fetch: () => checkinApi.calendar(month),
      apply: (data) => stillShown() && setCalendar({ month, data }),
      setError: (text) => stillShown() && setCalendarError(text),
    });
  }, []);

  const loadDay = useCallback(
    (mode: ReadMode) => {
      const date = shown.current.date;
      const stillShown = () => shown.current.date === date;
      if (mode === 'normal') setDetail(null);
      return readInto({
        mode,
        fetch: () => checkinApi.habits(date),
        apply: (data) => stillShown() && setDetail(data),
        setError: (text) => stillShown() && setDayError(text),
      });
    },
    [setDetail],
  );

  const refreshSilently = useCallback(() => {
    void loadDay('silent');
    void loadCalendar('silent');
  }, [loadDay, loadCalendar]);

  useEffect(() => {
    void loadCalendar('normal');
  }, [shownMonth, loadCalendar]);

  useEffect(() => {
    if (monthOf(selectedDate) !== shown.current.month) setShownMonth(monthOf(selectedDate));
    void loadDay('normal');
  }, [selectedDate, loadDay]);

  useRefreshOnVisible(refreshSilently);

  const sameDate = (date: string) => () => shown.current.date === date;

  const check = useCallback(
    (habit: Habit) => {
      const day = readDetail();
      if (!day || day.isFuture) return;
      const date = shown.current.date;
      let completed = false;
      void changeOptimistically({
        read: () => readDetail() ?? day,
        show: setDetail,
        apply: (d) => changeHabit(d, habit.id, checkedOnce),
        write: async () => {
          const answer = await checkinApi.check(habit.id, date);
          completed = Boolean(answer?.item?.completed);
        },
        fallback: '打卡失败',
        canRestore: sameDate(date),
      }).then((ok) => {
        if (!ok) return;
        if (completed) setBursts((all) => ({ ...all, [habit.id]: (all[habit.id] ?? 0) + 1 }));
        // The check is stored: a failed re-read keeps the local count rather than undoing it.
        refreshSilently();
      });
    },
    [readDetail, setDetail, refreshSilently],
  );

  const undo = useCallback(
    (habit: Habit) => {
      const day = readDetail();
      if (!day) return;
      const date = shown.current.date;
      void changeOptimistically({
        read: () => readDetail() ?? day,
        show: setDetail,
        apply: (d) => changeHabit(d, habit.id, uncheckedOnce),
        write: () => checkinApi.uncheck(habit.id, date).then(() => undefined),
        fallback: '撤销失败',
        canRestore: sameDate(date),
      }).then((ok) => ok && refreshSilently());
    },
    [readDetail, setDetail, refreshSilently],
  );

  const save = useCallback(
    async (id: number | undefined, body: HabitBody) => {
      try {
        if (id !== undefined) await checkinApi.updateHabit(id, body);
        else await checkinApi.createHabit(body);
      } catch (e) {
        toastError(e, '保存失败');
        return false;
      }
      refreshSilently();
      return true;
    },
    [refreshSilently],
  );

  const archive = useCallback(
    async (habit: Habit) => {
      const confirmed = await Dialog.confirm({
        content: `归档「${habit.name}」？归档后不再出现在待办，历史记录保留。`,
        confirmText: '归档',
        cancelText: '取消',
      });
      if (!confirmed) return;
      try {
        await checkinApi.deleteHabit(habit.id);
      } catch (e) {
        toastError(e, '操作失败');
        return;
      }
      Toast.show({ content: '已归档' });
      refreshSilently();
    },
    [refreshSilently],
  );

  const drop = useCallback(
    (habit: Habit, targetId: number, after: boolean, targetPeriod: string | undefined) => {
      const day = readDetail();
      if (!day) return;
      const plan = planDrop(day.items, habit, targetId, after, targetPeriod);
      if (!plan) return;
      const date = shown.current.date;
      void changeOptimistically({
        read: () => day,
        show: setDetail,
        apply: (d) => ({ ...d, items: plan.items }),
        write: async () => {
          if (plan.newPeriod !== undefined)
            await checkinApi.updateHabit(habit.id, { period: plan.newPeriod });
          await checkinApi.reorderHabits(plan.ids);
        },
        fallback: '排序保存失败',
        canRestore: sameDate(date),
      }).then((ok) => {
        // A new period changes the habit's counts: read them rather than show the old period's.
        if (ok && plan.newPeriod !== undefined) refreshSilently();
      });
    },
    [readDetail, setDetail, refreshSilently],
  );

  return {
    shownMonth,
    calendar,
    detail,
    error: dayError || calendarError,
    dayError,
    bursts,
    moveMonth: (n) => setShownMonth((month) => monthOf(addMonths(month, n))),
    goToday: () => {
      const today = toDateStr();
      selectDate(today);
      setShownMonth(monthOf(today));
    },
    retry: () => {
      void loadCalendar('normal');
      void loadDay('normal');
    },
    check,
    undo,
    save,
    archive: (habit) => void archive(habit),
    drop,
  };
}
