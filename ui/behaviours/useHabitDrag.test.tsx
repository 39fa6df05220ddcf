// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EDGE_SCROLL_STEP_PX } from './edgeScroll';
import { JUST_ENDED_MS, useHabitDrag, type DropAction } from './useHabitDrag';

interface Item {
  id: number;
  period: string;
}

const ITEMS: Item[] = [
  { id: 1, period: 'day' },
  { id: 2, period: 'day' },
  { id: 3, period: 'week' },
];
const CARD_HEIGHT = 50;

let drop: ReturnType<typeof vi.fn<DropAction<Item>>>;
let tap: ReturnType<typeof vi.fn<(id: number) => void>>;
let renders: number;

function List() {
  const drag = useHabitDrag<Item>(drop);
  renders++;
  return (
    <div>
      {ITEMS.map((item) => (
        <div
          key={item.id}
          data-habit-id={item.id}
          data-habit-period={item.period}
          data-testid={`card-${item.id}`}
          className={[
            drag.dragging?.id === item.id ? 'is-dragging' : '',
            drag.target?.id === item.id ? (drag.target.after ? 'is-drop-after' : 'is-drop-before') : '',
          ].join(' ')}
        >
          <span data-testid={`grip-${item.id}`} onPointerDown={drag.pressHandler(item)}>
            ⠿
          </span>
          <button onClick={() => !drag.justEnded() && tap(item.id)}>打卡</button>
        </div>
      ))}
    </div>
  );
}

function setUp() {
  const view = render(<List />);
  const cards = ITEMS.map((item) => view.getByTestId(`card-${item.id}`));
  cards.forEach((card, i) => {
    card.getBoundingClientRect = () =>
      ({
        top: i * CARD_HEIGHT,
        bottom: (i + 1) * CARD_HEIGHT,
        left: 0,
        right: 300,
        width: 300,
        height: CARD_HEIGHT,
      }) as DOMRect;
  });
  // The card under a point is found by its vertical position.
  document.elementFromPoint = (_x: number, y: number) => cards[Math.floor(y / CARD_HEIGHT)] ?? document.body;
  const grips = ITEMS.map((item) => view.getByTestId(`grip-${item.id}`));
  return { view, cards, grip: (id: number) => grips[id - 1] };
}

function pointer(target: Element, type: string, y: number, init: PointerEventInit = {}) {
  act(() => {
    target.dispatchEvent(
      new PointerEvent(type, {
        bubbles: true,
        cancelable: true,
        pointerId: 1,
        clientX: 100,
        clientY: y,
        ...init,
      }),
    );
  });
}

beforeEach(() => {
  drop = vi.fn<DropAction<Item>>();
  tap = vi.fn<(id: number) => void>();
  renders = 0;
  vi.useFakeTimers({ now: 1_000_000, toFake: ['Date'] });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it('drops before or after the card under the pointer, with the target card period', () => {
  const { grip, cards } = setUp();
  pointer(grip(1), 'pointerdown', 10);
  expect(cards[0].className).toContain('is-dragging');
  expect(document.body.lastElementChild?.textContent).toContain('⠿'); // the floating copy

  pointer(grip(1), 'pointermove', 140); // lower half of card 3
  expect(cards[2].className).toContain('is-drop-after');
  pointer(grip(1), 'pointermove', 110); // upper half of card 3
  expect(cards[2].className).toContain('is-drop-before');
  pointer(grip(1), 'pointerup', 110);

  expect(drop).toHaveBeenCalledExactlyOnceWith(ITEMS[0], 3, false, 'week');
  expect(cards.map((card) => card.className.trim())).toEqual(['', '', '']);
  expect(document.querySelectorAll('[data-habit-id]')).toHaveLength(3); // the copy is gone
});

it('redraws only when the drop target changes', () => {
  const { grip } = setUp();
  pointer(grip(2), 'pointerdown', 60);
  const before = renders;
  for (let y = 101; y < 124; y += 2) pointer(grip(2), 'pointermove', y); // all in the upper half of card 3
  expect(renders).toBe(before + 1);
});

it.each([
  ['onto the card itself', 'pointerup', 70],
  ['outside any card', 'pointerup', 400],
  ['when the system cancels the pointer', 'pointercancel', 110],
])('drops nothing %s', (_, end, y) => {
  const { grip } = setUp();
  pointer(grip(2), 'pointerdown', 60);
  pointer(grip(2), 'pointermove', 110);
  pointer(grip(2), 'pointermove', y);
  pointer(grip(2), end, y);
  expect(drop).not.toHaveBeenCalled();
});

it('ignores taps for 350 ms after a drag ended', () => {
  const { view, grip } = setUp();
  pointer(grip(1), 'pointerdown', 10);
  pointer(grip(1), 'pointerup', 10);
  const button = view.getAllByRole('button', { name: '打卡' })[0];
  expect(document.querySelectorAll('button')).toHaveLength(3); // the copy is gone
  fireEvent.click(button);
  vi.setSystemTime(Date.now() + JUST_ENDED_MS - 1);
  fireEvent.click(button);
  expect(tap).not.toHaveBeenCalled();
  vi.setSystemTime(Date.now() + 1);
  fireEvent.click(button);
  expect(tap).toHaveBeenCalledExactlyOnceWith(1);
});

it('starts only for the primary button and keeps touches from scrolling while dragging', () => {
  const { grip, cards } = setUp();
  pointer(grip(1), 'pointerdown', 10, { button: 2 });
  expect(cards[0].className).not.toContain('is-dragging');

  pointer(grip(1), 'pointerdown', 10, { pointerType: 'touch' });
  const touchMove = new Event('touchmove', { bubbles: true, cancelable: true });
  grip(1).dispatchEvent(touchMove);
  expect(touchMove.defaultPrevented).toBe(true);
  pointer(grip(1), 'pointerup', 10);
  const afterwards = new Event('touchmove', { bubbles: true, cancelable: true });
  grip(1).dispatchEvent(afterwards);
  expect(afterwards.defaultPrevented).toBe(false);
});

describe('near an edge of the scrolling list', () => {
  // The list shows 100 px (its bottom padding hides the rest, as the tab bar
  // does) of 150 px of cards; the cards move up as it scrolls.
  function scrollingList() {
    const { grip, cards } = setUp();
    const list = cards[0].parentElement!;
    list.style.overflowY = 'auto';
    list.style.paddingBottom = '50px';
    list.getBoundingClientRect = () => ({ top: 0, bottom: 150, height: 150 }) as DOMRect;
    let scrollTop = 0;
    Object.defineProperty(list, 'scrollTop', {
      get: () => scrollTop,
      set: (value: number) => (scrollTop = Math.max(0, Math.min(50, value))),
    });
    cards.forEach((card, i) => {
      card.getBoundingClientRect = () =>
        ({
          top: i * CARD_HEIGHT - scrollTop,
          height: CARD_HEIGHT,
          bottom: (i + 1) * CARD_HEIGHT - scrollTop,
        }) as DOMRect;
    });
    document.elementFromPoint = (_x: number, y: number) =>
      cards[Math.floor((y + scrollTop) / CARD_HEIGHT)] ?? document.body;

    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', () => frames.splice(0));
    const runFrames = (n: number) => {
      for (let i = 0; i < n && frames.length > 0; i++) act(() => frames.shift()!(0));
    };
    return { grip, cards, scrollTop: () => scrollTop, runFrames, pendingFrames: () => frames.length };
  }

  it('scrolls 10 px a frame within 36 px of the visible bottom, retargets, and stops at the end', () => {
    const { grip, cards, scrollTop, runFrames, pendingFrames } = scrollingList();
    pointer(grip(1), 'pointerdown', 10);
    pointer(grip(1), 'pointermove', 63); // 100 - 37: just outside the zone
    runFrames(1);
    expect([scrollTop(), pendingFrames()]).toEqual([0, 0]);

    pointer(grip(1), 'pointermove', 80); // card 2's lower half
    expect(cards[1].className).toContain('is-drop-after');
    runFrames(2);
    expect(scrollTop()).toBe(2 * EDGE_SCROLL_STEP_PX);
    runFrames(10); // the pointer stands still over what is now card 3
    expect([scrollTop(), pendingFrames()]).toEqual([50, 0]);
    expect(cards[2].className).toContain('is-drop-after');
    pointer(grip(1), 'pointerup', 80);
    expect(drop).toHaveBeenCalledExactlyOnceWith(ITEMS[0], 3, true, 'week');
  });

  it('scrolls back up near the top and stops scrolling when the drag ends', () => {
    const { grip, scrollTop, runFrames, pendingFrames } = scrollingList();
    pointer(grip(1), 'pointerdown', 10);
    pointer(grip(1), 'pointermove', 90);
    runFrames(5);
    expect(scrollTop()).toBe(50);
    pointer(grip(1), 'pointermove', 36);
    runFrames(2);
    expect(scrollTop()).toBe(30);
    pointer(grip(1), 'pointerup', 36);
    expect(pendingFrames()).toBe(0);
    runFrames(1);
    expect(scrollTop()).toBe(30);
  });
});
