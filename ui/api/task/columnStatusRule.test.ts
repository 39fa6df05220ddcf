import { describe, expect, it } from 'vitest';
import type { BoardColumn } from './columns';
import { resolveColumnStatus } from './columnStatusRule';

const column = (id: string, sortOrder: number, boundStatus: string | null) =>
  ({ id, sortOrder, boundStatus }) as BoardColumn;
// Listed out of board order on purpose: board order is plan, doing, free, done2, done.
const COLUMNS = [
  column('done', 9, 'done'),
  column('plan', 0, 'todo'),
  column('free', 2, null),
  column('doing', 1, 'doing'),
  column('done2', 3, 'done'),
];
const NOW = '2026-10-26T08:30:00.000Z';
const EARLIER = '2026-10-01T00:00:00.000Z';

describe('top-level tasks', () => {
  it.each([
    {
      name: 'a column bound to done makes the task done now',
      current: ['free', 'todo', null],
      given: { columnId: 'done2' },
      result: ['done2', 'done', NOW],
    },
    {
      name: 'an unbound column keeps the status',
      current: ['plan', 'todo', null],
      given: { columnId: 'free' },
      result: ['free', 'todo', null],
    },
    {
      name: 'status done moves to the first column bound to done',
      current: ['free', 'todo', null],
      given: { status: 'done' },
      result: ['done2', 'done', NOW],
    },
    {
      name: 'status doing moves into the doing column',
      current: ['plan', 'todo', null],
      given: { status: 'doing' },
      result: ['doing', 'doing', null],
    },
    {
      name: 'a column already bound to the status stays',
      current: ['done', 'doing', null],
      given: { status: 'done' },
      result: ['done', 'done', NOW],
    },
    {
      name: 'the column binding wins over a given status',
      current: ['plan', 'todo', null],
      given: { columnId: 'doing', status: 'done' },
      result: ['doing', 'doing', null],
    },
    {
      name: 'an unbound target gives way to a column bound to the status',
      current: ['plan', 'todo', null],
      given: { columnId: 'free', status: 'done' },
      result: ['done2', 'done', NOW],
    },
    {
      name: 'a done task that stays done keeps its doneAt',
      current: ['done2', 'done', EARLIER],
      given: { columnId: 'done' },
      result: ['done', 'done', EARLIER],
    },
    {
      name: 'an unbound column keeps a done task done',
      current: ['done2', 'done', EARLIER],
      given: { columnId: 'free' },
      result: ['free', 'done', EARLIER],
    },
    {
      name: 'leaving done by status clears doneAt',
      current: ['done2', 'done', EARLIER],
      given: { status: 'todo' },
      result: ['plan', 'todo', null],
    },
    {
      name: 'a status with no bound column leaves the column',
      current: ['free', 'todo', null],
      given: { status: 'doing' },
      columns: COLUMNS.filter((c) => c.id !== 'doing'),
      result: ['free', 'doing', null],
    },
    {
      name: 'a task in a deleted column moves to the bound one',
      current: ['gone', 'todo', null],
      given: { status: 'done' },
      result: ['done2', 'done', NOW],
    },
  ])('$name', ({ current, given, columns, result }) => {
    const [columnId, status, doneAt] = current;
    expect(
      resolveColumnStatus({
        isTopLevel: true,
        current: { columnId, status, doneAt },
        given,
        columns: columns ?? COLUMNS,
        now: NOW,
      }),
    ).toEqual({ columnId: result[0], status: result[1], doneAt: result[2] });
  });
});

describe('sub-tasks', () => {
  it.each([
    { given: { status: 'done' }, result: ['free', 'done', NOW] },
    { given: { columnId: 'done' }, result: ['done', 'todo', null] },
    { given: { columnId: 'doing', status: 'todo' }, result: ['doing', 'todo', null] },
  ])('store $given as passed', ({ given, result }) => {
    expect(
      resolveColumnStatus({
        isTopLevel: false,
        current: { columnId: 'free', status: 'todo', doneAt: null },
        given,
        columns: COLUMNS,
        now: NOW,
      }),
    ).toEqual({ columnId: result[0], status: result[1], doneAt: result[2] });
  });
});
