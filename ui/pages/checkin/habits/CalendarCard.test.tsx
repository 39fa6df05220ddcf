// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { CalendarCard } from './CalendarCard';

afterEach(cleanup);

it.each([
  { name: 'the shown month has arrived', calendarMonth: '2025-03', rate: '50%' },
  { name: "only the previous month's calendar is at hand", calendarMonth: '2025-02', rate: null },
])('shows the month rate only when $name', ({ calendarMonth, rate }) => {
  const view = render(
    <CalendarCard
      month="2025-03"
      calendar={{ month: calendarMonth, data: { days: [], rate: 0.5 } }}
      selectedDate="2025-03-07"
      onSelect={() => {}}
      onMoveMonth={() => {}}
      onToday={() => {}}
    />,
  );
  expect(view.container.querySelector('.cal-rate-value')?.textContent ?? null).toBe(rate);
  expect(view.queryByText('本月完成率') !== null).toBe(rate !== null);
});
