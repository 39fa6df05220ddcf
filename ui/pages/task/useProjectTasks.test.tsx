// @vitest-environment jsdom
import { act, renderHook, waitFor } from '@testing-library/react';
import { Toast } from 'antd-mobile';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { taskApi } from '../../api/task';
import { ApiError } from '../../api/apiError';
import { TestBed } from '../../lib/testing/taskTestBed';
import { useProjectTasks } from './useProjectTasks';

let bed: TestBed;
let toast: { mock: { calls: unknown[][] } };

beforeEach(() => {
  bed = new TestBed();
  bed
    .project('p')
    .columns('p', { id: 'todo', boundStatus: 'todo' }, { id: 'done', boundStatus: 'done' })
    .tasks(
      'p',
      { id: 't1', columnId: 'todo', sortOrder: 0 },
      { id: 't2', columnId: 'todo', sortOrder: 1 },
      { id: 't3', columnId: 'todo', sortOrder: 2 },
      { id: 's1', columnId: 'todo', parentId: 't1' },
    );
  toast = vi.spyOn(Toast, 'show').mockImplementation(() => ({ close() {} }) as never);
});

afterEach(() => bed.close());

async function loaded() {
  const hook = renderHook(() => useProjectTasks('p'));
  await waitFor(() => expect(hook.result.current.shown).not.toBeNull());
  return hook;
}

const order = (hook: Awaited<ReturnType<typeof loaded>>) => hook.result.current.tasks?.map((t) => t.id);
const toasts = () => toast.mock.calls.map(([arg]: unknown[]) => (arg as { content: string }).content);

describe('the project view’s task changes', () => {
  it('reorders at once and stores the new order', async () => {
    const hook = await loaded();
    await act(() => hook.result.current.reorderTask(hook.result.current.tasks![2], 't1', false));
    expect(order(hook)).toEqual(['t3', 't1', 't2']);
    expect((await bed.rows('Task', 'parentId IS NULL')).map((r) => [r.id, r.sortOrder])).toEqual([
      ['t1', 1],
      ['t2', 2],
      ['t3', 0],
    ]);
  });

  it('puts back exactly the tasks it started from when the database refuses a reorder', async () => {
    const hook = await loaded();
    const before = hook.result.current.tasks;
    vi.spyOn(taskApi, 'reorder').mockRejectedValueOnce(new ApiError('server', '磁盘已满'));
    await act(() => hook.result.current.reorderTask(before![0], 't3', true));
    expect(hook.result.current.tasks).toBe(before);
    expect(toasts()).toEqual(['磁盘已满']);
  });

  it('moves a task into a bound column with the status toast, and rolls a failed move back', async () => {
    const hook = await loaded();
    await act(() => hook.result.current.moveToColumn(hook.result.current.tasks![0], 'done'));
    expect(hook.result.current.tasks![0]).toMatchObject({ columnId: 'done', status: 'done' });
    expect(toasts()).toEqual(['已移入 done，状态改为「完成」']);

    const before = hook.result.current.tasks;
    vi.spyOn(taskApi, 'update').mockRejectedValueOnce(new ApiError('refused', '看板列不存在'));
    await act(() => hook.result.current.moveToColumn(before![1], 'done'));
    expect(hook.result.current.tasks).toBe(before);
    expect(toasts()).toEqual(['已移入 done，状态改为「完成」', '看板列不存在']);
  });

  it('toggles a sub-task inside its parent', async () => {
    const hook = await loaded();
    act(() => hook.result.current.toggleDone(hook.result.current.tasks![0].children![0]));
    await waitFor(async () => expect((await bed.row('Task', 's1'))?.status).toBe('done'));
    expect(hook.result.current.tasks![0].children![0].status).toBe('done');
  });

  it('creates from a quick-add line with a time word, and nothing from the word alone', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(2026, 9, 25, 12) });
    const hook = await loaded();
    expect(await hook.result.current.createTask('明天')).toBe(false);
    expect(await act(() => hook.result.current.createTask('明天 交周报'))).toBe(true);
    const [row] = await bed.rows('Task', 'title = ?', ['交周报']);
    expect(row).toMatchObject({ markDate: '2026-10-26T00:00:00.000Z', parentId: null });
    await waitFor(() => expect(order(hook)).toContain(row.id));
    vi.useRealTimers();
  });

  it('shows the latest of overlapping loads, not the one that answers last', async () => {
    const hook = await loaded();
    const real = taskApi.list;
    let releaseStale!: () => void;
    vi.spyOn(taskApi, 'list')
      .mockImplementationOnce(async (id) => {
        const stale = await real(id);
        await new Promise<void>((resolve) => (releaseStale = resolve));
        return stale;
      })
      .mockImplementation(real);
    const first = hook.result.current.load();
    await bed.db.execute("UPDATE Task SET title = 'renamed' WHERE id = 't1'");
    await act(() => hook.result.current.load());
    releaseStale();
    await act(() => first);
    expect(hook.result.current.tasks![0].title).toBe('renamed');
  });
});
