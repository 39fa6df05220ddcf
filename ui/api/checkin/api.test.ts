// @vitest-environment jsdom
import { beforeEach, expect, it, vi } from 'vitest';
import { FakeStorage } from '../../lib/testing/fakeStorage';
import { fakeFetch, type SentRequest } from '../../lib/testing/fakeFetch';
import { checkinApi } from './checkinApi';
import { checklistApi } from './checklistApi';
import { withQuery } from './query';

vi.mock('../../lib/navigation', () => ({ reloadAt: vi.fn() }));

let sent: SentRequest[];

beforeEach(() => {
  vi.stubGlobal('localStorage', new FakeStorage());
  const fake = fakeFetch(() => ({ status: 200, body: { ok: true } }));
  sent = fake.sent;
  vi.stubGlobal('fetch', fake.fetch);
});

it('leaves out absent, null and empty parameters and keeps the order of the rest', () => {
  expect(withQuery('/p', { a: undefined, b: null, c: '' })).toBe('/p');
  expect(withQuery('/p', { z: 'a b&c', a: 0, m: false })).toBe('/p?z=a%20b%26c&a=0&m=false');
});

it.each<[string, () => Promise<unknown>, string, string, unknown]>([
  ['habits without a date', () => checkinApi.habits(), 'GET', '/api/checkin/habits', undefined],
  ['habits with an empty date', () => checkinApi.habits(''), 'GET', '/api/checkin/habits', undefined],
  [
    'habits of a date',
    () => checkinApi.habits('2025-03-07'),
    'GET',
    '/api/checkin/habits?date=2025-03-07',
    undefined,
  ],
  ['day', () => checkinApi.day('2025-03-07'), 'GET', '/api/checkin/day?date=2025-03-07', undefined],
  ['calendar', () => checkinApi.calendar('2025-03'), 'GET', '/api/checkin/calendar?month=2025-03', undefined],
  [
    'createHabit',
    () => checkinApi.createHabit({ name: '喝水', period: 'day', target: 8, color: '#1677ff', note: '' }),
    'POST',
    '/api/checkin/habits',
    { name: '喝水', period: 'day', target: 8, color: '#1677ff', note: '' },
  ],
  [
    'updateHabit with the period alone',
    () => checkinApi.updateHabit(7, { period: 'year' }),
    'PUT',
    '/api/checkin/habits/7',
    { period: 'year' },
  ],
  [
    'reorderHabits',
    () => checkinApi.reorderHabits([3, 1, 2]),
    'POST',
    '/api/checkin/habits/reorder',
    { ids: [3, 1, 2] },
  ],
  ['deleteHabit archives', () => checkinApi.deleteHabit(7), 'DELETE', '/api/checkin/habits/7', undefined],
  [
    'deleteHabit hard',
    () => checkinApi.deleteHabit(7, true),
    'DELETE',
    '/api/checkin/habits/7?hard=1',
    undefined,
  ],
  [
    'check without a note',
    () => checkinApi.check(7, '2025-03-07'),
    'POST',
    '/api/checkin/habits/7/check',
    { date: '2025-03-07' },
  ],
  [
    'check with a note',
    () => checkinApi.check(7, '2025-03-07', '早上'),
    'POST',
    '/api/checkin/habits/7/check',
    { date: '2025-03-07', note: '早上' },
  ],
  [
    'uncheck',
    () => checkinApi.uncheck(7, '2025-03-07'),
    'DELETE',
    '/api/checkin/habits/7/check?date=2025-03-07',
    undefined,
  ],
  ['active lists', () => checklistApi.lists(false), 'GET', '/api/checklists?archived=0', undefined],
  ['archived lists', () => checklistApi.lists(true), 'GET', '/api/checklists?archived=1', undefined],
  [
    'create',
    () => checklistApi.create({ title: '出差', scene: '' }),
    'POST',
    '/api/checklists',
    { title: '出差', scene: '' },
  ],
  [
    'update',
    () => checklistApi.update(4, { archived: true }),
    'PUT',
    '/api/checklists/4',
    { archived: true },
  ],
  ['remove', () => checklistApi.remove(4), 'DELETE', '/api/checklists/4', undefined],
  ['duplicate', () => checklistApi.duplicate(4), 'POST', '/api/checklists/4/duplicate', {}],
  [
    'addItem',
    () => checklistApi.addItem(4, { title: '充电器' }),
    'POST',
    '/api/checklists/4/items',
    { title: '充电器' },
  ],
  [
    'updateItem',
    () => checklistApi.updateItem(9, { done: true }),
    'PUT',
    '/api/checklists/items/9',
    { done: true },
  ],
  ['removeItem', () => checklistApi.removeItem(9), 'DELETE', '/api/checklists/items/9', undefined],
  ['checkAll', () => checklistApi.checkAll(4, false), 'POST', '/api/checklists/4/check-all', { done: false }],
  ['templates', () => checklistApi.templates(), 'GET', '/api/checklists/templates', undefined],
  [
    'removeTemplate',
    () => checklistApi.removeTemplate('12'),
    'DELETE',
    '/api/checklists/templates/12',
    undefined,
  ],
])('%s sends %s %s', async (_, call, method, url, body) => {
  await call();
  expect(sent).toHaveLength(1);
  expect(sent[0].method).toBe(method);
  expect(sent[0].url).toBe(url);
  expect(sent[0].body === undefined ? undefined : JSON.parse(sent[0].body)).toEqual(body);
});
