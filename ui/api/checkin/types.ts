// The records the check-in screens read from the backend. Members the
// screens do not use are carried along unread.
import type { Period } from '../../lib/calendar/calendar';

export interface Habit {
  id: number;
  name: string;
  period: Period | string;
  periodLabel: string;
  target: number;
  done: number;
  remaining: number;
  percent: number;
  completed: boolean;
  over: number;
  countOnDate: number;
  expectedPerDay: number;
  dayDone: boolean;
  streak: number;
  color: string;
  note: string;
  sortOrder?: number;
  canCheck?: boolean;
}

export interface DayDetail {
  today: string;
  date: string;
  isFuture: boolean;
  summary: { total: number; done: number };
  items: Habit[];
}

export type DayStatus = 'empty' | 'partial' | 'full' | 'over';

export interface CalendarDay {
  date: string;
  status: DayStatus;
  isToday: boolean;
  isFuture: boolean;
}

export interface CalendarMonth {
  days: CalendarDay[];
  rate: number;
}

/** What the habit form sends on create and on a full update. */
export interface HabitBody {
  name: string;
  period: string;
  target: number;
  color: string;
  note: string;
}

export interface ChecklistItem {
  id: number;
  title: string;
  note: string;
  done: boolean;
}

export interface Checklist {
  id: number;
  title: string;
  scene: string;
  archived: boolean;
  items: ChecklistItem[];
  total: number;
  done: number;
  percent: number;
  completed: boolean;
}

export interface TemplateItem {
  title: string;
  note: string;
}

export interface ChecklistTemplate {
  id: number | string;
  name: string;
  title?: string;
  scene: string;
  builtin: boolean;
  items: TemplateItem[];
}

export interface ChecklistBody {
  title: string;
  scene: string;
  templateId?: string;
}

export interface TemplateBody {
  name: string;
  items: TemplateItem[];
  scene?: string;
}
