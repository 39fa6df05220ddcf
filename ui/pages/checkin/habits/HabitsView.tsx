import { Button } from 'antd-mobile';
import { useCallback, useEffect, useLayoutEffect, useMemo, useState } from 'react';
import { checkinPaths } from '../../../api/checkin/checkinApi';
import type { Habit } from '../../../api/checkin/types';
import { useHabitDrag } from '../../../behaviours/useHabitDrag';
import { ErrorBanner } from '../../../components/ErrorBanner';
import { LoadingLine } from '../../../components/LoadingLine';
import { OfflineDataAge } from '../../../components/OfflineDataAge';
import { lazySheet } from '../../../components/lazySheet';
import { dayLabel, monthOf } from '../../../lib/calendar/calendar';
import { toDateStr } from '../../../lib/calendar/shanghaiDay';
import { CAPTURE_DELAY_MS, captureLandingSnapshot, dropLandingSnapshot } from '../../../lib/landingSnapshot';
import { CalendarCard } from './CalendarCard';
import { HabitActionSheet } from './HabitActionSheet';
import { HabitCard } from './HabitCard';
import { EMPTY_HABIT_FORM, formFromHabit, type HabitForm } from './habitForm';
import { groupHabits } from './habitGroups';
import { useHabitDay, type HabitDay } from './useHabitDay';
import './HabitsView.css';

const HabitFormSheet = lazySheet(
  () => import('./HabitFormSheet').then((module) => module.HabitFormSheet),
  (props) => props.open,
  (props) => ({ ...props, open: false }),
);

interface HabitsViewProps {
  selectedDate: string;
  onSelectDate: (date: string) => void;
  /** The view is the one shown in its page (the landing's copy is taken only then). */
  active: boolean;
}

/** The "打卡" view: the month calendar and the selected day's habits by period. */
export function HabitsView({ selectedDate, onSelectDate, active }: HabitsViewProps) {
  const day = useHabitDay(selectedDate, onSelectDate);
  const { detail } = day;
  const [sheetHabit, setSheetHabit] = useState<Habit | null>(null);
  const [form, setForm] = useState<HabitForm>(EMPTY_HABIT_FORM);
  const [formOpen, setFormOpen] = useState(false);
  const drag = useHabitDrag<Habit>(day.drop);

  const groups = useMemo(() => groupHabits(detail?.items ?? []), [detail]);
  const isFuture = detail?.isFuture ?? selectedDate > toDateStr();
  const summary = detail?.summary ?? { total: 0, done: 0 };

  const { check } = day;
  const { justEnded } = drag;
  const onCheck = useCallback(
    (habit: Habit) => {
      // The release of a drag also taps whatever is under it.
      if (justEnded()) return;
      check(habit);
    },
    [check, justEnded],
  );
  useLandingSnapshot(day, selectedDate, active && drag.dragging === null && !formOpen && sheetHabit === null);

  const openNewForm = () => {
    setForm(EMPTY_HABIT_FORM);
    setFormOpen(true);
  };

  return (
    <div className="habits-view">
      <OfflineDataAge paths={[checkinPaths.habits(selectedDate), checkinPaths.calendar(day.shownMonth)]} />
      <CalendarCard
        month={day.shownMonth}
        calendar={day.calendar}
        selectedDate={selectedDate}
        onSelect={onSelectDate}
        onMoveMonth={day.moveMonth}
        onToday={day.goToday}
      />
      <ErrorBanner text={day.error} onRetry={day.retry} />
      <div className="day-bar">
        <span className="day-bar-label">{dayLabel(selectedDate, detail?.today ?? toDateStr())}</span>
        {isFuture ? (
          <span className="day-bar-badge">计划（不可打卡）</span>
        ) : (
          <span className="day-bar-summary">
            已完成 {summary.done} / {summary.total}
          </span>
        )}
        <Button size="small" color="primary" className="day-bar-new" onClick={openNewForm}>
          + 新建
        </Button>
      </div>

      {detail === null && !day.dayError && <LoadingLine />}
      {detail !== null && detail.items.length === 0 && (
        <div className="habits-empty">
          <div>当天没有打卡项</div>
          <Button size="small" color="primary" onClick={openNewForm}>
            创建第一个打卡项
          </Button>
        </div>
      )}
      {groups.map((group) => (
        <section key={group.key} className="habit-group">
          <div className="habit-group-head">
            <span>{group.label}</span>
            <span className="habit-group-count">{group.habits.length} 项</span>
          </div>
          {group.habits.map((habit) => (
            <HabitCard
              key={habit.id}
              habit={habit}
              isFuture={isFuture}
              burst={day.bursts[habit.id] ?? 0}
              dragging={drag.dragging?.id === habit.id}
              dropMark={drag.target?.id === habit.id ? (drag.target.after ? 'after' : 'before') : undefined}
              onGripPress={drag.pressHandler(habit)}
              onCheck={onCheck}
              onMore={setSheetHabit}
            />
          ))}
        </section>
      ))}

      <HabitActionSheet
        habit={sheetHabit}
        onClose={() => setSheetHabit(null)}
        onUndo={day.undo}
        onEdit={(habit) => {
          setForm(formFromHabit(habit));
          setFormOpen(true);
        }}
        onArchive={day.archive}
      />
      <HabitFormSheet
        open={formOpen}
        form={form}
        onChange={setForm}
        onClose={() => setFormOpen(false)}
        onSave={async (id, body) => {
          const saved = await day.save(id, body);
          if (saved) {
            setFormOpen(false);
            setForm(EMPTY_HABIT_FORM);
          }
          return saved;
        }}
      />
    </div>
  );
}

/**
 * The landing's copy painted before the interface ran gives way in the
 * commit that shows this view's own data (or its failure). A copy of today
 * as shown is taken once the view has been still for a moment, and when the
 * page goes away or out of sight, so that the next start shows the day as
 * it was left.
 */
function useLandingSnapshot(day: HabitDay, selectedDate: string, still: boolean) {
  const { detail, calendar, dayError, error } = day;
  const ready = (detail !== null || dayError !== '') && (calendar !== null || error !== '');
  useLayoutEffect(() => {
    if (ready) dropLandingSnapshot();
  }, [ready]);

  const today = toDateStr();
  const showsToday =
    detail !== null &&
    error === '' &&
    selectedDate === today &&
    calendar?.month === monthOf(today) &&
    day.shownMonth === calendar.month;
  const { bursts } = day;
  useEffect(() => {
    if (!showsToday || !still) return;
    const timer = window.setTimeout(captureLandingSnapshot, CAPTURE_DELAY_MS);
    const onHidden = () => {
      if (document.visibilityState === 'hidden') captureLandingSnapshot();
    };
    window.addEventListener('pagehide', captureLandingSnapshot);
    document.addEventListener('visibilitychange', onHidden);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener('pagehide', captureLandingSnapshot);
      document.removeEventListener('visibilitychange', onHidden);
    };
  }, [showsToday, still, detail, calendar, bursts]);
}
