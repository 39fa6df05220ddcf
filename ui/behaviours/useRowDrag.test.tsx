// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { GROUP_ATTR, GROUP_COLUMN_ATTR, ROW_ATTR, useRowDrag } from './useRowDrag';

interface Task {
  id: string;
  columnId: string;
}

// Group a holds r1 and r2, group b holds r3; r4 sits in a column the project does not have.
const TASKS: Task[] = [
  { id: 'r1', columnId: 'a' },
  { id: 'r2', columnId: 'a' },
  { id: 'r3', columnId: 'b' },
  { id: 'r4', columnId: 'gone' },
];
const ROW_HEIGHT = 40;
let move: ReturnType<typeof vi.fn<(task: Task, columnId: string) => void>>;
let reorder: ReturnType<typeof vi.fn<(task: Task, targetId: string, after: boolean) => void>>;

function List() {
  const drag = useRowDrag<Task>(['a', 'b'], move, reorder);
  const group = (column: string | null, tasks: Task[]) => (
    <section {...{ [GROUP_ATTR]: '' }} {...(column ? { [GROUP_COLUMN_ATTR]: column } : {})}>
      {tasks.map((task) => (
        <div
          key={task.id}
          {...{ [ROW_ATTR]: task.id }}
          data-target={drag.target?.id === task.id ? String(drag.target.after) : ''}
        >
          <span data-testid={`grip-${task.id}`} onPointerDown={(e) => drag.onGripPointerDown(e, task)}>
            ⠿
          </span>
        </div>
      ))}
    </section>
  );
  return (
    <div>
      {group('a', TASKS.slice(0, 2))}
      {group('b', TASKS.slice(2, 3))}
      {group(null, TASKS.slice(3))}
    </div>
  );
}

function setUp() {
  const view = render(<List />);
  const rows = [...view.container.querySelectorAll<HTMLElement>(`[${ROW_ATTR}]`)];
  rows.forEach((row, i) => {
    row.getBoundingClientRect = () =>
      ({ top: i * ROW_HEIGHT, height: ROW_HEIGHT, bottom: (i + 1) * ROW_HEIGHT }) as DOMRect;
  });
  // Rows stack 40 px apart; below them lies the page outside every group.
  document.elementFromPoint = (_x: number, y: number) => rows[Math.floor(y / ROW_HEIGHT)] ?? document.body;
  const grips = new Map(TASKS.map((t) => [t.id, view.getByTestId(`grip-${t.id}`)]));
  return { grip: (id: string) => grips.get(id)!, rows };
}

function pointer(target: Element, type: string, y: number) {
  act(() => {
    target.dispatchEvent(
      new PointerEvent(type, {
        bubbles: true,
        cancelable: true,
        pointerId: 1,
        pointerType: 'touch',
        clientX: 20,
        clientY: y,
      }),
    );
  });
}

beforeEach(() => {
  move = vi.fn();
  reorder = vi.fn();
});

afterEach(cleanup);

it.each([
  { name: 'the lower half of the next row: after it', path: [70], reorder: ['r2', true], move: null },
  { name: 'its own row: nothing', path: [10], reorder: null, move: null },
  { name: 'a row of another group: a move, no reorder', path: [90], reorder: null, move: 'b' },
  {
    name: 'another group, then outside every group: the move stays',
    path: [90, 500],
    reorder: null,
    move: 'b',
  },
])('a drop onto $name', ({ path, reorder: reordered, move: moved }) => {
  const { grip, rows } = setUp();
  pointer(grip('r1'), 'pointerdown', 10);
  expect(document.querySelector('.drag-ghost-layer')).not.toBeNull();
  for (const y of path) pointer(grip('r1'), 'pointermove', y);
  if (reordered) expect(rows[1].dataset.target).toBe('true');
  pointer(grip('r1'), 'pointerup', path[path.length - 1]);
  if (reordered) expect(reorder).toHaveBeenCalledExactlyOnceWith(TASKS[0], ...reordered);
  else expect(reorder).not.toHaveBeenCalled();
  if (moved) expect(move).toHaveBeenCalledExactlyOnceWith(TASKS[0], moved);
  else expect(move).not.toHaveBeenCalled();
  expect(document.querySelector('.drag-ghost-layer')).toBeNull();
});

it('does not drag a task of a column the project does not have', () => {
  const { grip } = setUp();
  pointer(grip('r4'), 'pointerdown', 130);
  expect(document.querySelector('.drag-ghost-layer')).toBeNull();
  pointer(grip('r4'), 'pointermove', 10);
  pointer(grip('r4'), 'pointerup', 10);
  expect(reorder).not.toHaveBeenCalled();
  expect(move).not.toHaveBeenCalled();
});

it('changes nothing when the system cancels the pointer', () => {
  const { grip } = setUp();
  pointer(grip('r1'), 'pointerdown', 10);
  pointer(grip('r1'), 'pointermove', 90);
  pointer(grip('r1'), 'pointercancel', 90);
  expect(move).not.toHaveBeenCalled();
  expect(document.querySelector('.drag-ghost-layer')).toBeNull();
});

it('scrolls the list while held near its bottom edge and retargets under the still pointer', () => {
  const { grip, rows } = setUp();
  // The list scrolls in a container showing 100 px; its rows move up as it scrolls.
  const list = rows[0].closest('section')!.parentElement!;
  list.style.overflowY = 'auto';
  list.getBoundingClientRect = () => ({ top: 0, bottom: 100, height: 100 }) as DOMRect;
  let scrollTop = 0;
  Object.defineProperty(list, 'scrollTop', {
    get: () => scrollTop,
    set: (value: number) => (scrollTop = Math.max(0, Math.min(60, value))),
  });
  rows.forEach((row, i) => {
    row.getBoundingClientRect = () =>
      ({
        top: i * ROW_HEIGHT - scrollTop,
        height: ROW_HEIGHT,
        bottom: (i + 1) * ROW_HEIGHT - scrollTop,
      }) as DOMRect;
  });
  document.elementFromPoint = (_x: number, y: number) =>
    rows[Math.floor((y + scrollTop) / ROW_HEIGHT)] ?? document.body;
  const frames: FrameRequestCallback[] = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));

  pointer(grip('r1'), 'pointerdown', 10);
  pointer(grip('r1'), 'pointermove', 75); // the lower half of r2, inside the bottom zone
  expect(rows[1].dataset.target).toBe('true');
  act(() => frames.shift()!(0));
  // 10 px further down the pointer is over r3, of the next group.
  expect(scrollTop).toBe(10);
  expect(rows[1].dataset.target).toBe('');
  pointer(grip('r1'), 'pointerup', 75);
  expect(reorder).not.toHaveBeenCalled();
  expect(move).toHaveBeenCalledExactlyOnceWith(TASKS[0], 'b');
});
