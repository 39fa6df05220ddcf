// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { BoardColumn, TaskItem } from '../../api/task';
import { GROW_BATCH } from '../../behaviours/useGrowingCount';
import { ListView } from './ListView';

const COLUMNS = [
  { id: 'a', name: '待办', sortOrder: 1 },
  { id: 'b', name: '进行', sortOrder: 2 },
] as BoardColumn[];
const task = (n: number, columnId: string, children: TaskItem[] = []) =>
  ({
    id: `t${n}`,
    title: `任务${n}`,
    columnId,
    status: 'todo',
    members: [],
    children,
  }) as unknown as TaskItem;

// jsdom has no IntersectionObserver: a stand-in that reports every watched
// marker as in reach when `inReach` is set, at once on observe as the real one does.
let inReach = false;
const observers = new Set<FakeObserver>();
class FakeObserver {
  targets: Element[] = [];
  constructor(private readonly callback: IntersectionObserverCallback) {
    observers.add(this);
  }
  observe(target: Element) {
    this.targets.push(target);
    queueMicrotask(() => this.report());
  }
  disconnect() {
    this.targets = [];
    observers.delete(this);
  }
  report() {
    if (this.targets.length === 0) return;
    const entries = this.targets.map((target) => ({ target, isIntersecting: inReach }));
    this.callback(entries as unknown as IntersectionObserverEntry[], this as unknown as IntersectionObserver);
  }
}

beforeEach(() => {
  inReach = false;
  vi.stubGlobal('IntersectionObserver', FakeObserver);
});
afterEach(cleanup);

function list(tasks: TaskItem[]) {
  const noop = () => {};
  return render(
    <ListView
      tasks={tasks}
      columns={COLUMNS}
      code={null}
      open={noop}
      toggleDone={noop}
      menu={noop}
      moveToColumn={noop}
      reorderTask={noop}
    />,
  );
}

const flush = () => act(async () => {});

it('draws a first batch across the groups with their full counts, and the rest as the end comes into reach', async () => {
  // 20 tasks in 待办, then 45 in 进行, then 5 of a removed column.
  const tasks = [
    ...Array.from({ length: 20 }, (_, i) => task(i, 'a')),
    ...Array.from({ length: 45 }, (_, i) => task(100 + i, 'b')),
    ...Array.from({ length: 5 }, (_, i) => task(200 + i, 'gone')),
  ];
  const view = list(tasks);
  await flush();
  const rows = () => view.container.querySelectorAll('.task-row').length;
  const groups = () =>
    [...view.container.querySelectorAll('.task-group-head')].map((head) => head.textContent);
  expect(rows()).toBe(GROW_BATCH);
  // Each drawn group counts all its tasks; a group with none drawn yet is not shown.
  expect(groups()).toEqual(['待办20', '进行45']);

  // Scrolled near the end: each new batch asks for the next while the end stays in reach.
  inReach = true;
  await act(async () => observers.forEach((observer) => observer.report()));
  await flush();
  expect(rows()).toBe(tasks.length);
  expect(groups()).toEqual(['待办20', '进行45', '其他5']);
  expect(view.container.querySelector('.task-list-more')).toBeNull();
});

it('keeps a collapsed task collapsed while more rows are drawn', async () => {
  const subtasks = [task(900, 'a'), task(901, 'a'), task(902, 'a')];
  const tasks = [task(0, 'a', subtasks), ...Array.from({ length: 40 }, (_, i) => task(i + 1, 'a'))];
  const view = list(tasks);
  await flush();
  fireEvent.click(view.getByText('收起 3 个子任务 ⌃'));
  expect(view.getByText('展开 3 个子任务 ⌄')).toBeTruthy();
  expect(view.container.querySelectorAll('.subtask-row')).toHaveLength(0);
  inReach = true;
  await act(async () => observers.forEach((observer) => observer.report()));
  await flush();
  expect(view.container.querySelectorAll('.task-row')).toHaveLength(41);
  expect(view.container.querySelectorAll('.subtask-row')).toHaveLength(0);
});
