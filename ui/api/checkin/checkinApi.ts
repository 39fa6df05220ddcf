// Habits and the month calendar on the backend.
import { api } from '../client';
import { segment, withQuery } from './query';
import type { CalendarMonth, DayDetail, Habit, HabitBody } from './types';

/** The GET paths of the reads, for looking up their cached answers. */
export const checkinPaths = {
  habits: (date?: string) => withQuery('/checkin/habits', { date }),
  calendar: (month: string) => withQuery('/checkin/calendar', { month }),
};

export const checkinApi = {
  /** The day detail of a date; without a date the backend answers for its today. */
  habits: (date?: string) => api<DayDetail>(checkinPaths.habits(date)),
  day: (date?: string) => api<DayDetail>(withQuery('/checkin/day', { date })),
  calendar: (month: string) => api<CalendarMonth>(checkinPaths.calendar(month)),
  createHabit: (body: HabitBody) => api('/checkin/habits', { method: 'POST', body }),
  updateHabit: (id: number, body: HabitBody | { period: string }) =>
    api(`/checkin/habits/${segment(id)}`, { method: 'PUT', body }),
  reorderHabits: (ids: number[]) => api('/checkin/habits/reorder', { method: 'POST', body: { ids } }),
  /** Without `hard` the habit is archived and its history kept. */
  deleteHabit: (id: number, hard?: boolean) =>
    api(withQuery(`/checkin/habits/${segment(id)}`, { hard: hard ? 1 : undefined }), { method: 'DELETE' }),
  check: (id: number, date: string, note?: string) =>
    api<{ item: Habit }>(`/checkin/habits/${segment(id)}/check`, {
      method: 'POST',
      body: note === undefined ? { date } : { date, note },
    }),
  /** Takes back one check of the habit made on that date. */
  uncheck: (id: number, date: string) =>
    api(withQuery(`/checkin/habits/${segment(id)}/check`, { date }), { method: 'DELETE' }),
};
