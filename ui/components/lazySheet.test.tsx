// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { lazySheet } from './lazySheet';

afterEach(cleanup);

interface Props {
  open: boolean;
  text: string;
}

describe('lazySheet', () => {
  it('loads nothing until first opened, enters closed then open, and stays mounted once closed', async () => {
    const seen: boolean[] = [];
    let loads = 0;
    function Sheet({ open, text }: Props) {
      seen.push(open);
      return <div data-testid="sheet">{`${open ? 'open' : 'closed'} ${text}`}</div>;
    }
    const Lazy = lazySheet<Props>(
      async () => {
        loads += 1;
        return Sheet;
      },
      (props) => props.open,
      (props) => ({ ...props, open: false }),
    );

    const view = render(<Lazy open={false} text="a" />);
    await act(async () => {});
    expect(loads).toBe(0);
    expect(view.queryByTestId('sheet')).toBeNull();

    view.rerender(<Lazy open text="a" />);
    await act(async () => {});
    await act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
    expect(view.getByTestId('sheet').textContent).toBe('open a');
    expect(seen[0]).toBe(false); // drawn closed first, so it slides in

    view.rerender(<Lazy open={false} text="b" />);
    expect(view.getByTestId('sheet').textContent).toBe('closed b');
    expect(loads).toBe(1);
  });
});
