// @vitest-environment jsdom
import { act, cleanup, renderHook } from '@testing-library/react';
import { Toast } from 'antd-mobile';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { ApiError } from '../../../api/apiError';
import { checklistApi } from '../../../api/checkin/checklistApi';
import type { Checklist } from '../../../api/checkin/types';
import { useChecklists } from './useChecklists';

vi.mock('antd-mobile', () => ({ Toast: { show: vi.fn() }, Dialog: { confirm: vi.fn() } }));
vi.mock('../../../api/checkin/checklistApi', () => ({
  checklistApi: {
    lists: vi.fn(),
    templates: vi.fn(),
    updateItem: vi.fn(),
    addItem: vi.fn(),
    removeItem: vi.fn(),
    checkAll: vi.fn(),
    update: vi.fn(),
    createTemplate: vi.fn(),
  },
}));

const api = vi.mocked(checklistApi);
const toasts = () =>
  vi.mocked(Toast.show).mock.calls.map(([props]) => (props as { content: string }).content);
const settle = () => act(async () => {});

function checklist(id: number, done: boolean[], archived = false): Checklist {
  return {
    id,
    title: `清单${id}`,
    scene: '',
    archived,
    items: done.map((d, i) => ({ id: id * 10 + i, title: `项${i}`, note: '', done: d })),
    total: done.length,
    done: done.filter(Boolean).length,
    percent: done.length ? done.filter(Boolean).length / done.length : 0,
    completed: done.length > 0 && done.every(Boolean),
  };
}

async function open(lists: Checklist[]) {
  api.lists.mockResolvedValue({ items: lists });
  api.templates.mockResolvedValue({ items: [] });
  const hook = renderHook(() => useChecklists());
  await settle();
  return hook;
}

const shown = (current: ReturnType<typeof useChecklists>, id: number) =>
  current.lists!.find((l) => l.id === id)!;

beforeEach(() => {
  vi.clearAllMocks();
});
afterEach(cleanup);

it('bursts each time ticking completes a list, and not otherwise', async () => {
  const { result } = await open([checklist(1, [true, false])]);
  api.updateItem.mockResolvedValue({});
  const tick = async () => {
    const list = shown(result.current, 1);
    await act(async () => result.current.toggleItem(list, list.items[1]));
  };
  await tick();
  expect(shown(result.current, 1)).toMatchObject({ done: 2, completed: true });
  expect(result.current.bursts).toEqual({ 1: 1 });
  await tick(); // untick
  expect(result.current.bursts).toEqual({ 1: 1 });
  await tick();
  expect(result.current.bursts).toEqual({ 1: 2 });
});

it('puts the lists back when a toggle fails', async () => {
  const { result } = await open([checklist(1, [false])]);
  const before = result.current.lists;
  api.updateItem.mockRejectedValue(new Error(''));
  await act(async () => result.current.toggleItem(before![0], before![0].items[0]));
  expect(result.current.lists).toBe(before);
  expect(result.current.bursts).toEqual({});
  expect(toasts()).toEqual(['更新失败']);
});

it('takes the answer of tick-all and bursts when it says completed', async () => {
  const { result } = await open([checklist(1, [false, false])]);
  const answer = checklist(1, [true, true]);
  answer.items[1].title = '来自后端';
  api.checkAll.mockResolvedValue({ item: { ...answer, total: 99 } });
  await act(async () => result.current.tickAll(shown(result.current, 1), true));
  expect(shown(result.current, 1).items[1].title).toBe('来自后端');
  expect(shown(result.current, 1).total).toBe(2); // recomputed
  expect(result.current.bursts).toEqual({ 1: 1 });
});

it('refuses to save an empty list as a template', async () => {
  const { result } = await open([checklist(1, [])]);
  await act(async () => result.current.saveAsTemplate(shown(result.current, 1)));
  expect(api.createTemplate).not.toHaveBeenCalled();
  expect(toasts()).toEqual(['空清单无法存为模板']);
});

it('restores an archived list and reads the archived lists again silently', async () => {
  const { result } = await open([]);
  api.lists.mockResolvedValue({ items: [checklist(2, [true], true)] });
  await act(async () => result.current.setSection('archived'));
  expect(api.lists).toHaveBeenLastCalledWith(true);
  expect(result.current.lists).toHaveLength(1);

  api.update.mockResolvedValue({});
  api.lists.mockResolvedValue({ items: [] });
  await act(async () => result.current.toggleArchived(shown(result.current, 2)));
  expect(api.update).toHaveBeenCalledWith(2, { archived: false });
  expect(toasts()).toEqual(['已恢复到进行中']);
  expect(result.current.lists).toEqual([]);

  // A failed silent read leaves the banner alone.
  api.lists.mockRejectedValue(new ApiError('server', '请求失败 (500)'));
  await act(async () => window.dispatchEvent(new Event('focus')));
  expect(result.current.error).toBe('');
});

it('sorts templates by name and shows none when their first read fails', async () => {
  api.lists.mockResolvedValue({ items: [] });
  api.templates.mockResolvedValue({
    items: [
      { id: 1, name: '露营 10', scene: '', builtin: false, items: [] },
      { id: 2, name: '露营 9', scene: '', builtin: true, items: [] },
    ],
  });
  const { result } = renderHook(() => useChecklists());
  await settle();
  expect(result.current.templates?.map((t) => t.id)).toEqual([2, 1]);

  api.templates.mockRejectedValue(new ApiError('offline', '当前离线，且该界面尚无本地缓存'));
  const second = renderHook(() => useChecklists());
  await settle();
  expect(second.result.current.templates).toEqual([]);
  expect(second.result.current.error).toBe('');
});

// An action started on the active lists finishes after a switch to "已归档":
// its restore point or its answer must not land in the archived section, nor
// replace that section's loading state.
it.each<{
  name: string;
  start: (model: ReturnType<typeof useChecklists>, list: Checklist) => unknown;
  settle: 'resolve' | 'reject';
  archivedLoads: boolean;
}>([
  {
    name: 'a failed tick',
    start: (m, l) => m.toggleItem(l, l.items[0]),
    settle: 'reject',
    archivedLoads: false,
  },
  {
    name: 'a failed removal',
    start: (m, l) => m.removeItem(l, l.items[0]),
    settle: 'reject',
    archivedLoads: false,
  },
  { name: 'a failed tick-all', start: (m, l) => m.tickAll(l, true), settle: 'reject', archivedLoads: false },
  { name: 'a late tick-all', start: (m, l) => m.tickAll(l, true), settle: 'resolve', archivedLoads: true },
  { name: 'a late add', start: (m, l) => m.addItem(l, '新项'), settle: 'resolve', archivedLoads: true },
])('$name after a switch of section stays out of it', async ({ start, settle: outcome, archivedLoads }) => {
  const { result } = await open([checklist(1, [false])]);
  let finish!: (ok: boolean) => void;
  const write = new Promise((resolve, reject) => {
    finish = (ok) =>
      ok ? resolve({ item: checklist(1, [true, true]) }) : reject(new ApiError('offline', '网络错误'));
  });
  for (const call of [api.updateItem, api.removeItem, api.checkAll, api.addItem])
    call.mockReturnValue(write as never);
  act(() => void start(result.current, shown(result.current, 1)));

  const archived = [checklist(2, [true], true)];
  api.lists.mockReturnValue(archivedLoads ? new Promise(() => {}) : Promise.resolve({ items: archived }));
  await act(async () => result.current.setSection('archived'));
  await act(async () => finish(outcome === 'resolve'));
  await act(async () => write.catch(() => {}));

  expect(result.current.lists).toEqual(archivedLoads ? null : archived);
});
