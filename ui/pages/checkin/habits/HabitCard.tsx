import { memo, type PointerEvent } from 'react';
import type { Habit } from '../../../api/checkin/types';
import { Celebrate } from '../../../components/Celebrate';
import { RingProgress } from '../../../components/RingProgress';
import './HabitCard.css';

interface HabitCardProps {
  habit: Habit;
  isFuture: boolean;
  burst: number;
  dragging: boolean;
  /** Set while this card is the drop target: the dragged card goes before or after it. */
  dropMark?: 'before' | 'after';
  onGripPress: (event: PointerEvent<HTMLElement>) => void;
  onCheck: (habit: Habit) => void;
  onMore: (habit: Habit) => void;
}

/** One habit of the day: grip, ring, name and counts, the check button and "⋯". */
export const HabitCard = memo(function HabitCard({
  habit,
  isFuture,
  burst,
  dragging,
  dropMark,
  onGripPress,
  onCheck,
  onMore,
}: HabitCardProps) {
  const classes = ['habit-card'];
  if (habit.completed) classes.push('completed');
  if (dragging) classes.push('is-dragging');
  if (dropMark) classes.push(`is-drop-${dropMark}`);
  const check = isFuture ? undefined : () => onCheck(habit);

  return (
    <div className={classes.join(' ')} data-habit-id={habit.id} data-habit-period={habit.period}>
      <span className="habit-grip" title="拖动排序" aria-label="拖动排序" onPointerDown={onGripPress}>
        ⠿
      </span>
      <RingProgress
        percent={habit.percent}
        size={42}
        stroke={5}
        color={habit.color}
        completed={habit.completed}
        done={habit.done}
        target={habit.target}
        over={habit.over}
        onClick={check}
      />
      <div className="habit-main">
        <div className="habit-name">{habit.name}</div>
        <div className="habit-meta">
          <span>
            {habit.periodLabel} {habit.target} 次 · 当日 {habit.countOnDate ?? 0}/{habit.expectedPerDay}
          </span>
          {habit.streak > 0 && <span className="habit-streak">连续 {habit.streak}</span>}
        </div>
      </div>
      {isFuture ? (
        <button type="button" className="habit-check plan">
          计划
        </button>
      ) : (
        <button
          type="button"
          className={habit.completed ? 'habit-check again' : 'habit-check'}
          onClick={check}
        >
          {habit.completed ? '再打一次' : '打卡'}
        </button>
      )}
      <button type="button" className="habit-more" aria-label="更多操作" onClick={() => onMore(habit)}>
        ⋯
      </button>
      <Celebrate fire={burst} color={habit.color} />
    </div>
  );
});
