import { describe, expect, it } from 'vitest';
import { filterVisible, isVisibleByRetention, msToNextBoundary, retentionStart } from './retention';

describe('retention', () => {
  const now = '2026-10-26T04:00:00.000Z'; // 12:00 on Monday 2026-10-26 in Shanghai
  const done = (doneAt: string | null) => ({ status: 'done', doneAt });

  it.each([
    ['never', { kind: 'never' }],
    ['forever', { kind: 'all' }],
    ['bogus', { kind: 'all' }],
    ['today', { kind: 'since', day: '2026-10-26' }],
    ['3d', { kind: 'since', day: '2026-10-24' }],
    ['week', { kind: 'since', day: '2026-10-26' }],
    ['month', { kind: 'since', day: '2026-10-01' }],
  ])('retentionStart(%s)', (option, window) => {
    expect(retentionStart(option, now)).toEqual(window);
  });

  it.each([
    { task: done('2026-10-23T16:00:00.000Z'), option: '3d', visible: true }, // 2026-10-24 00:00 in Shanghai
    { task: done('2026-10-23T17:00:00.000Z'), option: '3d', visible: true },
    { task: done('2026-10-23T15:59:59.999Z'), option: '3d', visible: false }, // still 2026-10-23 there
    { task: done('2026-10-25T20:00:00.000Z'), option: 'today', visible: true },
    { task: done('2026-10-25T10:00:00.000Z'), option: 'week', visible: false },
    { task: done(null), option: 'month', visible: false },
    { task: done(null), option: 'forever', visible: true },
    { task: done('2026-10-26T01:00:00.000Z'), option: 'never', visible: false },
    { task: { status: 'doing', doneAt: null }, option: 'never', visible: true },
  ])('$option keeps $task.status/$task.doneAt visible: $visible', ({ task, option, visible }) => {
    expect(isVisibleByRetention(task, option, now)).toBe(visible);
  });

  it('filters each task by its own column, unknown and empty retention counting as forever', () => {
    const old = '2026-01-01T00:00:00.000Z';
    const tasks = [
      { id: 1, columnId: 'c-never', status: 'done', doneAt: old },
      { id: 2, columnId: 'c-empty', status: 'done', doneAt: old },
      { id: 3, columnId: 'gone', status: 'done', doneAt: old },
      { id: 4, columnId: 'c-never', status: 'todo', doneAt: null },
      { id: 5, columnId: 'c-today', status: 'done', doneAt: now },
    ];
    const columns = [
      { id: 'c-never', retention: 'never' },
      { id: 'c-empty', retention: null },
      { id: 'c-today', retention: 'today' },
    ];
    expect(filterVisible(tasks, columns, now).map((t) => t.id)).toEqual([2, 3, 4, 5]);
  });

  it.each([
    // Sunday 2026-11-01 23:59:59.5 in Shanghai
    { option: 'week', now: '2026-11-01T15:59:59.500Z', ms: 1000 },
    { option: 'today', now: '2026-11-01T15:59:59.500Z', ms: 1000 },
    { option: '3d', now: '2026-10-26T04:00:00.000Z', ms: 12 * 3600_000 },
    { option: 'week', now: '2026-10-26T04:00:00.000Z', ms: (6 * 24 + 12) * 3600_000 },
    { option: 'month', now: '2026-12-31T04:00:00.000Z', ms: 12 * 3600_000 },
    { option: 'forever', now: '2026-10-26T04:00:00.000Z', ms: null },
    { option: 'never', now: '2026-10-26T04:00:00.000Z', ms: null },
  ])('msToNextBoundary($option, $now) = $ms', ({ option, now, ms }) => {
    expect(msToNextBoundary(option, now)).toBe(ms);
  });
});
