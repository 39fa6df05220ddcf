import { useMemo } from 'react';
import type { CalendarMonth, DayStatus } from '../../../api/checkin/types';
import { fmtMonth, monthGrid, monthOf, weekdayLabels } from '../../../lib/calendar/calendar';
import './CalendarCard.css';

export const STATUS_DOT_COLOR: Record<Exclude<DayStatus, 'empty'>, string> = {
  partial: '#ff8f1f',
  full: '#00b578',
  over: '#ff6b6b',
};

interface CalendarCardProps {
  month: string;
  calendar: { month: string; data: CalendarMonth } | null;
  selectedDate: string;
  onSelect: (date: string) => void;
  onMoveMonth: (n: number) => void;
  onToday: () => void;
}

/** The month title with its arrows, the weekday line, six weeks of days and the month's rate. */
export function CalendarCard({
  month,
  calendar,
  selectedDate,
  onSelect,
  onMoveMonth,
  onToday,
}: CalendarCardProps) {
  const grid = useMemo(() => monthGrid(month), [month]);
  const days = useMemo(
    () => new Map((calendar?.month === month ? calendar.data.days : []).map((day) => [day.date, day])),
    [calendar, month],
  );

  return (
    <section className="cal-card">
      <div className="cal-head">
        <button type="button" className="cal-arrow" aria-label="上个月" onClick={() => onMoveMonth(-1)}>
          ‹
        </button>
        <span className="cal-title">{fmtMonth(month)}</span>
        <button type="button" className="cal-arrow" aria-label="下个月" onClick={() => onMoveMonth(1)}>
          ›
        </button>
        <button type="button" className="cal-today" onClick={onToday}>
          回到今天
        </button>
      </div>
      <div className="cal-weekdays">
        {weekdayLabels().map((label) => (
          <span key={label}>{label}</span>
        ))}
      </div>
      <div className="cal-grid">
        {grid.map((date) => {
          const inMonth = monthOf(date) === month;
          const info = days.get(date);
          const selected = date === selectedDate;
          const classes = ['cal-cell'];
          if (!inMonth) classes.push('outside');
          else if (info?.isFuture) classes.push('future');
          if (info?.isToday) classes.push('today');
          if (selected) classes.push('selected');
          const status = inMonth && info && info.status !== 'empty' ? info.status : undefined;
          return (
            <button
              type="button"
              key={date}
              className={classes.join(' ')}
              aria-label={date}
              aria-pressed={selected}
              data-status={status}
              onClick={() => onSelect(date)}
            >
              <span className="cal-day">{Number(date.slice(8, 10))}</span>
              {status && (
                <span
                  className="cal-dot"
                  style={{ background: selected ? '#ffffff' : STATUS_DOT_COLOR[status] }}
                />
              )}
            </button>
          );
        })}
      </div>
      {/* Only the shown month's own rate: none while its read is pending or failed. */}
      {calendar?.month === month && (
        <div className="cal-rate">
          <span>本月完成率</span>
          <span className="cal-rate-value">{Math.round(calendar.data.rate * 100)}%</span>
        </div>
      )}
    </section>
  );
}
