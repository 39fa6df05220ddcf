// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../../api/client';
import { newsPagePath } from '../../../api/macro/feeds';
import { useFeed } from './useFeed';

vi.mock('../../../api/client', () => ({ api: vi.fn() }));
const apiMock = vi.mocked(api);

afterEach(cleanup);
beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

/** A promise whose settling the test controls. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('useFeed', () => {
  it('asks for one page at a time and stops when the cursor runs out', async () => {
    const first = deferred<unknown>();
    apiMock.mockReturnValueOnce(first.promise as Promise<never>);
    const { result } = renderHook(() => useFeed<{ id: number }>(newsPagePath));
    // A second call while the first page is on its way is ignored.
    act(() => result.current.loadPage());
    expect(apiMock).toHaveBeenCalledTimes(1);

    await act(async () => first.resolve({ items: [{ id: 1 }], nextCursor: 'a+b/' }));
    expect(result.current.items).toEqual([{ id: 1 }]);
    expect(result.current.done).toBe(false);

    apiMock.mockResolvedValueOnce({ items: [{ id: 2 }], nextCursor: '' });
    await act(async () => result.current.loadPage());
    expect(apiMock).toHaveBeenLastCalledWith('/news?limit=10&cursor=a%2Bb%2F');
    expect(result.current.items).toEqual([{ id: 1 }, { id: 2 }]);
    expect(result.current.done).toBe(true);

    act(() => result.current.loadPage());
    expect(apiMock).toHaveBeenCalledTimes(2);
  });

  it('stops paging after a failure and keeps what it shows when a reload fails', async () => {
    apiMock.mockRejectedValueOnce(new Error('当前离线'));
    const { result } = renderHook(() => useFeed<{ id: number }>(newsPagePath));
    await waitFor(() => expect(result.current.done).toBe(true));
    expect(result.current.items).toEqual([]);
    expect(result.current.loading).toBe(false);
    expect(console.error).toHaveBeenCalled();

    // A reload reads the first page again and may reopen the paging.
    apiMock.mockResolvedValueOnce({ items: [{ id: 9 }], nextCursor: 'next' });
    await act(async () => result.current.reload());
    expect(apiMock).toHaveBeenLastCalledWith('/news?limit=10');
    expect(result.current.items).toEqual([{ id: 9 }]);
    expect(result.current.done).toBe(false);

    apiMock.mockRejectedValueOnce(new Error('服务器内部错误'));
    await act(async () => result.current.reload());
    expect(result.current.items).toEqual([{ id: 9 }]);
    expect(result.current.done).toBe(true);
  });

  it('reports every answer to its listener', async () => {
    const heard = vi.fn();
    apiMock.mockResolvedValueOnce({ items: [{ id: 1 }], total: 37, nextCursor: null });
    renderHook(() => useFeed<{ id: number }>(newsPagePath, heard));
    await waitFor(() =>
      expect(heard).toHaveBeenCalledWith({ items: [{ id: 1 }], total: 37, nextCursor: null }),
    );
  });
});
