// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BoardColumn, TaskItem } from '../../api/task';
import { GROW_BATCH } from '../../behaviours/useGrowingCount';
import { BoardView } from './BoardView';

const COLUMN = { id: 'c1', name: '待办', sortOrder: 1, boundStatus: 'todo' } as BoardColumn;
const task = (n: number) =>
  ({
    id: `t${n}`,
    title: `任务${n}`,
    columnId: 'c1',
    status: 'todo',
    members: [],
    children: [],
  }) as unknown as TaskItem;

// jsdom lays nothing out: a body 300 px high whose content is 100 px per card.
const CARD_PX = 100;
const BODY_PX = 300;
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('scroll-body') ? BODY_PX : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.querySelectorAll('.task-card').length * CARD_PX;
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function board(count: number) {
  const noop = () => {};
  return render(
    <BoardView
      tasks={Array.from({ length: count }, (_, i) => task(i))}
      columns={[COLUMN]}
      code={null}
      open={noop}
      toggleDone={noop}
      menu={noop}
      moveToColumn={noop}
      quickAdd={noop}
    />,
  );
}

describe('a long board column', () => {
  it('draws a first batch, one more when scrolled near its end, and the add button once all are drawn', async () => {
    const view = board(GROW_BATCH + 5);
    const cards = () => view.container.querySelectorAll('.task-card').length;
    expect(cards()).toBe(GROW_BATCH);
    expect(view.container.querySelector('.board-column-count')?.textContent).toBe(String(GROW_BATCH + 5));
    expect(view.queryByText('+ 添加任务')).toBeNull();

    const body = view.container.querySelector('.scroll-body')!;
    body.scrollTop = 0; // far from the end: nothing more
    await act(async () => fireEvent.scroll(body));
    expect(cards()).toBe(GROW_BATCH);
    body.scrollTop = GROW_BATCH * CARD_PX - BODY_PX - CARD_PX; // one card left below the view
    await act(async () => fireEvent.scroll(body));
    expect(cards()).toBe(GROW_BATCH + 5);
    expect(view.getByText('+ 添加任务')).toBeTruthy();
  });

  it('draws everything at once when it fits the first batch', () => {
    const view = board(3);
    expect(view.container.querySelectorAll('.task-card')).toHaveLength(3);
    expect(view.getByText('+ 添加任务')).toBeTruthy();
  });
});
