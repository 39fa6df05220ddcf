import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { columnApi } from './columnApi';
import { ISO_MS, T0, TestBed } from '../../lib/testing/taskTestBed';

let bed: TestBed;
beforeEach(() => {
  bed = new TestBed().project('p').project('q');
});
afterEach(() => bed.close());

const ids = (items: { id?: unknown }[]) => items.map((c) => c.id);

describe('list and add', () => {
  it('lists in board order: sort order, then id as text', async () => {
    bed
      .columns('p', { id: 'b', sortOrder: 2 }, { id: 'a', sortOrder: 2 }, { id: 'z', sortOrder: 0 })
      .columns('q', { id: 'q1' });
    expect(ids((await columnApi.list('p')).items)).toEqual(['z', 'a', 'b']);
  });

  it('adds after the highest sort order, unbound, kept forever', async () => {
    bed.columns('p', { id: 'c0', sortOrder: 0 }, { id: 'c1', sortOrder: 1 }, { id: 'c5', sortOrder: 5 });
    const { item } = await columnApi.add('p', { name: ' 新列 ' });
    expect(item).toMatchObject({
      id: item.uuid,
      projectId: 'p',
      name: '新列',
      sortOrder: 6,
      boundStatus: null,
      retention: 'forever',
    });
    expect(item.createdAt).toMatch(ISO_MS);
    expect((await columnApi.add('q', { name: 'first' })).item.sortOrder).toBe(0);
  });

  it.each([
    [{ name: ' ' }, '列名不能为空'],
    [{ name: 'x'.repeat(21) }, '列名不能超过 20 字'],
    [{ name: 'c3' }, '列名已存在'],
  ])('add %j fails with "%s"', async (body, message) => {
    bed.columns('p', { id: 'c3' });
    await bed.failsWithoutWriting(() => columnApi.add('p', body), message);
  });

  it('refuses an eleventh column', async () => {
    bed.columns('p', ...Array.from({ length: 10 }, (_, i) => ({ id: `c${i}` })));
    await bed.failsWithoutWriting(() => columnApi.add('p', { name: 'more' }), '最多 10 列');
  });

  it('refuses a column for a project that is not on the device', async () => {
    await bed.failsWithoutWriting(() => columnApi.add('nope', { name: 'x' }), '项目不存在或无权限');
  });
});

describe('update', () => {
  beforeEach(() => {
    bed
      .columns('p', { id: 'a' }, { id: 'b', boundStatus: 'doing' })
      .columns('q', { id: 'other', name: 'same' });
    bed.tasks('p', { id: 't', columnId: 'a', status: 'todo' });
  });

  it('renames, binds and sets retention in one change, changing no task', async () => {
    const { item } = await columnApi.update('a', { name: ' same ', boundStatus: 'done', retention: '3d' });
    expect(item).toMatchObject({ name: 'same', boundStatus: 'done', retention: '3d' });
    expect(item.updatedAt).not.toBe(T0);
    expect((await bed.row('Task', 't'))!.status).toBe('todo');
    expect(bed.db.changeQueue().map((e) => e.opData)).toEqual([
      { name: 'same', boundStatus: 'done', retention: '3d', updatedAt: item.updatedAt },
    ]);
  });

  it.each([null, ''])('clears the binding with %j', async (bound) => {
    expect((await columnApi.update('b', { boundStatus: bound })).item.boundStatus).toBeNull();
  });

  it('lets several columns carry the same binding', async () => {
    expect((await columnApi.update('a', { boundStatus: 'doing' })).item.boundStatus).toBe('doing');
  });

  it.each([
    ['nope', {}, '列不存在'],
    ['a', { name: '' }, '列名不能为空'],
    ['a', { name: 'b' }, '列名已存在'],
    ['a', { boundStatus: 'finished' }, '绑定状态取值非法'],
    ['a', { retention: '2d' }, '保留选项取值非法'],
    ['a', { retention: null }, '保留选项取值非法'],
  ])('%s %j fails with "%s"', async (id, body, message) => {
    await bed.failsWithoutWriting(() => columnApi.update(id, body as never), message);
  });
});

describe('remove', () => {
  beforeEach(() => {
    bed
      .columns('p', { id: 'first' }, { id: 'mid' }, { id: 'last', boundStatus: 'done' })
      .columns('q', { id: 'q1' }, { id: 'q2' });
  });

  it.each([
    { remove: 'first', target: undefined, lands: 'mid' },
    { remove: 'last', target: undefined, lands: 'mid' },
    { remove: 'mid', target: null, lands: 'last' },
    { remove: 'mid', target: 'first', lands: 'first' },
  ])('moves the tasks of $remove to $lands (target $target)', async ({ remove, target, lands }) => {
    bed.tasks(
      'p',
      { id: 't1', columnId: remove },
      { id: 't2', columnId: remove, archived: 1, parentId: 't1' },
    );
    expect(await columnApi.remove(remove, target)).toEqual({ ok: true, toColumnId: lands });
    expect(ids(await bed.rows('BoardColumn', 'projectId = ?', ['p']))).not.toContain(remove);
    expect((await bed.rows('Task')).map((t) => t.columnId)).toEqual([lands, lands]);
  });

  it('makes the moved tasks take the target binding, without a doneAt for those not done before', async () => {
    bed.tasks(
      'p',
      { id: 'todo', columnId: 'mid', status: 'todo' },
      { id: 'done', columnId: 'mid', status: 'done', doneAt: '2026-02-02T00:00:00.000Z' },
      { id: 'elsewhere', columnId: 'first', status: 'todo' },
    );
    await columnApi.remove('mid', 'last');
    const tasks = await bed.rows('Task');
    expect(tasks.map((t) => [t.id, t.columnId, t.status, t.doneAt])).toEqual([
      ['done', 'last', 'done', '2026-02-02T00:00:00.000Z'],
      ['elsewhere', 'first', 'todo', null],
      ['todo', 'last', 'done', null],
    ]);
    expect(tasks[2].updatedAt).toMatch(ISO_MS);
    expect(tasks[2].updatedAt).not.toBe(T0);
  });

  it('keeps the status when the target has no binding', async () => {
    bed.tasks('p', { id: 't', columnId: 'last', status: 'done' });
    await columnApi.remove('last', 'first');
    expect((await bed.row('Task', 't'))!.status).toBe('done');
  });

  it.each([
    ['nope', undefined, '列不存在'],
    ['first', 'q1', '迁移目标列非法'],
    ['first', 'first', '迁移目标列非法'],
    ['first', 'ghost', '迁移目标列非法'],
  ])('remove %s into %s fails with "%s"', async (id, target, message) => {
    await bed.failsWithoutWriting(() => columnApi.remove(id, target), message);
  });

  it('keeps the only column of a project', async () => {
    bed.project('solo').columns('solo', { id: 'only' });
    await bed.failsWithoutWriting(() => columnApi.remove('only'), '至少保留一列');
  });

  it('leaves nothing behind when the deletion fails after the tasks moved', async () => {
    bed.tasks('p', { id: 't', columnId: 'first' });
    bed.db.injectFailure((sql) => sql.startsWith('DELETE FROM BoardColumn'));
    const before = bed.db.dump();
    await expect(columnApi.remove('first')).rejects.toThrow('injected failure');
    expect(bed.db.dump()).toEqual(before);
  });
});

describe('order', () => {
  beforeEach(() => {
    bed
      .columns('p', { id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'd' })
      .columns('q', { id: 'q1', sortOrder: 7 });
  });

  it('numbers the listed columns by position; unknown ids and other projects change nothing', async () => {
    const { items } = await columnApi.order('p', ['c', 'ghost', 'a', 'q1']);
    expect(items.map((c) => [c.id, c.sortOrder])).toEqual([
      ['c', 0],
      ['b', 1],
      ['a', 2],
      ['d', 3],
    ]);
    expect((await bed.row('BoardColumn', 'q1'))!.sortOrder).toBe(7);
  });

  it.each([[[]], [null], ['a,b']])('refuses %j', async (list) => {
    await bed.failsWithoutWriting(() => columnApi.order('p', list as never), 'ids 不能为空');
  });
});
