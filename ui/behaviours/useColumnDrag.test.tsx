// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { COLUMN_ATTR, LONG_PRESS_MS, useColumnDrag } from './useColumnDrag';

interface Task {
  id: string;
  columnId: string;
}

const TASKS: Task[] = [
  { id: 't1', columnId: 'a' },
  { id: 't2', columnId: 'b' },
];
const COLUMN_WIDTH = 100;
let drop: ReturnType<typeof vi.fn<(task: Task, columnId: string) => void>>;
let renders: number;
let opened: string[];

function Board() {
  const board = useRef<HTMLDivElement>(null);
  const drag = useColumnDrag<Task>(drop, board);
  renders++;
  return (
    <div ref={board} data-testid="board">
      {['a', 'b', 'c'].map((column) => (
        <section key={column} {...{ [COLUMN_ATTR]: column }} data-over={drag.overColumnId === column}>
          {TASKS.filter((t) => t.columnId === column).map((task) => (
            <div
              key={task.id}
              data-testid={task.id}
              onPointerDown={(e) => drag.onCardPointerDown(e, task)}
              onClick={() => !drag.justEnded() && opened.push(task.id)}
            >
              {task.id}
            </div>
          ))}
        </section>
      ))}
    </div>
  );
}

function setUp() {
  const view = render(<Board />);
  const columns = [...view.container.querySelectorAll('section')];
  view.getByTestId('board').getBoundingClientRect = () =>
    ({
      left: 0,
      right: 3 * COLUMN_WIDTH,
      top: 0,
      bottom: 400,
      width: 3 * COLUMN_WIDTH,
      height: 400,
    }) as DOMRect;
  // The column under a point is found by its horizontal position.
  document.elementFromPoint = (x: number) => columns[Math.floor(x / COLUMN_WIDTH)] ?? document.body;
  // Found once: the floating copy is a clone that carries the same test id.
  const cards = new Map(TASKS.map((t) => [t.id, view.getByTestId(t.id)]));
  return { card: (id: string) => cards.get(id)!, columns };
}

function pointer(target: Element, type: string, x: number, y = 50) {
  act(() => {
    target.dispatchEvent(
      new PointerEvent(type, {
        bubbles: true,
        cancelable: true,
        pointerId: 1,
        pointerType: 'mouse',
        button: 0,
        clientX: x,
        clientY: y,
      }),
    );
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  drop = vi.fn();
  renders = 0;
  opened = [];
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it('picks a card up after the long press and drops it on the column under the pointer', () => {
  const { card, columns } = setUp();
  pointer(card('t1'), 'pointerdown', 50);
  act(() => vi.advanceTimersByTime(LONG_PRESS_MS));
  expect(card('t1').classList).toContain('drag-source');
  expect(document.querySelector('.drag-ghost-layer')).not.toBeNull();
  pointer(card('t1'), 'pointermove', 150);
  expect(columns[1].dataset.over).toBe('true');
  pointer(card('t1'), 'pointerup', 250);
  expect(drop).toHaveBeenCalledExactlyOnceWith(TASKS[0], 'c');
  expect(document.querySelector('.drag-ghost-layer')).toBeNull();
  expect(card('t1').classList).not.toContain('drag-source');
});

it('moves the floating copy without redrawing; only a change of column redraws', () => {
  const { card } = setUp();
  pointer(card('t1'), 'pointerdown', 50);
  act(() => vi.advanceTimersByTime(LONG_PRESS_MS));
  pointer(card('t1'), 'pointermove', 60);
  const before = renders;
  for (let x = 61; x < 99; x += 2) pointer(card('t1'), 'pointermove', x, x);
  expect(renders).toBe(before);
  const ghost = document.querySelector<HTMLElement>('.drag-ghost-layer');
  expect(ghost?.style.transform).toContain('translate3d');
  pointer(card('t1'), 'pointermove', 120);
  expect(renders).toBe(before + 1);
  pointer(card('t1'), 'pointerup', 120);
});

it.each([
  ['a move of 11 px before the long press (a scroll)', 61],
  ['a release on its own column', null],
])('changes nothing after %s', (_name, earlyMoveTo) => {
  const scroll = earlyMoveTo !== null;
  const { card } = setUp();
  pointer(card('t1'), 'pointerdown', 50);
  if (scroll) pointer(card('t1'), 'pointermove', earlyMoveTo);
  act(() => vi.advanceTimersByTime(LONG_PRESS_MS));
  expect(card('t1').classList.contains('drag-source')).toBe(!scroll);
  pointer(card('t1'), 'pointerup', 80);
  expect(drop).not.toHaveBeenCalled();
});

it('swallows the tap that ends a drag, but not a later one', () => {
  const { card } = setUp();
  pointer(card('t1'), 'pointerdown', 50);
  act(() => vi.advanceTimersByTime(LONG_PRESS_MS));
  pointer(card('t1'), 'pointerup', 50);
  act(() => card('t1').click());
  expect(opened).toEqual([]);
  act(() => vi.advanceTimersByTime(400));
  pointer(card('t1'), 'pointerdown', 50);
  pointer(card('t1'), 'pointerup', 50);
  act(() => card('t1').click());
  expect(opened).toEqual(['t1']);
});
