import { describe, expect, it } from 'vitest';
import type { BoardColumn, TaskItem } from '../../api/task';
import { groupTasks } from './ListView';
import { patchTask, reorderWithinColumn } from './taskOrder';

const col = (id: string, sortOrder: number) => ({ id, name: id.toUpperCase(), sortOrder }) as BoardColumn;
const task = (id: string, columnId: string | null, children: TaskItem[] = []) =>
  ({ id, columnId, sortOrder: 0, children }) as unknown as TaskItem;

// Column "b" sorts first although listed second.
const COLUMNS = [col('a', 2), col('b', 1)];
const TASKS = [
  task('a1', 'a'),
  task('b1', 'b'),
  task('lost', 'gone'),
  task('a2', 'a'),
  task('b2', 'b'),
  task('a3', 'a'),
];
const ids = (tasks: TaskItem[] | null) => tasks?.map((t) => `${t.id}:${t.sortOrder}`).join(' ');

describe('reorderWithinColumn', () => {
  it.each([
    {
      name: 'before the target',
      drag: 'a3',
      target: 'a1',
      after: false,
      order: 'b1:0 b2:1 a3:2 a1:3 a2:4 lost:0',
    },
    {
      name: 'after the target',
      drag: 'a1',
      target: 'a2',
      after: true,
      order: 'b1:0 b2:1 a2:2 a1:3 a3:4 lost:0',
    },
    {
      name: 'after the last',
      drag: 'b1',
      target: 'b2',
      after: true,
      order: 'b2:0 b1:1 a1:2 a2:3 a3:4 lost:0',
    },
  ])(
    '$name: groups in column order, sortOrder rewritten, tasks in no column last',
    ({ drag, target, after, order }) => {
      expect(ids(reorderWithinColumn(TASKS, COLUMNS, drag, target, after))).toBe(order);
    },
  );

  it.each([
    ['a target in another column', 'a1', 'b1'],
    ['the task onto itself', 'a1', 'a1'],
    ['a task of no column', 'lost', 'a1'],
    ['an unknown task', 'zz', 'a1'],
  ])('does nothing for %s', (_name, drag, target) => {
    expect(reorderWithinColumn(TASKS, COLUMNS, drag, target, false)).toBeNull();
  });

  it('leaves the given list untouched', () => {
    const before = JSON.stringify(TASKS);
    reorderWithinColumn(TASKS, COLUMNS, 'a3', 'a1', false);
    expect(JSON.stringify(TASKS)).toBe(before);
  });
});

describe('patchTask', () => {
  it('patches a top-level task or a sub-task inside its parent, nothing else', () => {
    const tasks = [task('p', 'a', [task('s1', 'a'), task('s2', 'a')]), task('q', 'b')];
    const subPatched = patchTask(tasks, 's2', { status: 'done' });
    expect(subPatched[0].children?.map((c) => c.status)).toEqual([undefined, 'done']);
    expect(subPatched[1]).toBe(tasks[1]);
    expect(patchTask(tasks, 'q', { columnId: 'a' })[1].columnId).toBe('a');
  });
});

describe('groupTasks', () => {
  it('groups by column order, drops empty columns, and puts unknown columns under 其他', () => {
    const groups = groupTasks(TASKS, [...COLUMNS, col('empty', 0)]);
    expect(groups.map((g) => `${g.name}:${g.tasks.map((t) => t.id).join(',')}`)).toEqual([
      'B:b1,b2',
      'A:a1,a2,a3',
      '其他:lost',
    ]);
    expect(groups[2].columnId).toBeNull();
  });
});
