import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setCurrentUserId } from '../sessionValues';
import { taskApi } from './taskApi';
import { ISO_MS, ME, T0, TestBed, UUID_V4 } from '../../lib/testing/taskTestBed';

let bed: TestBed;
beforeEach(() => {
  bed = new TestBed()
    .users({ id: 'u2', name: 'Bo' }, { id: 'u3', name: 'Cy' })
    .project('src', {}, [ME, 'u2', 'u3'])
    .project('dst', {}, [ME, 'u3'])
    .columns(
      'src',
      { id: 's-plan', name: 'Plan' },
      { id: 's-review', name: 'Review' },
      { id: 's-done', name: 'Done' },
    )
    .columns(
      'dst',
      { id: 'd-first', name: 'Inbox' },
      { id: 'd-done', name: 'Done' },
      { id: 'd-done2', name: 'Done' },
    )
    .tasks(
      'src',
      {
        id: 'task',
        columnId: 's-done',
        status: 'done',
        doneAt: '2026-02-02T00:00:00.000Z',
        title: '原任务',
        description: null,
        kind: 'Bug',
        markDate: '2026-03-01T00:00:00.000Z',
        assigneeId: 'u2',
        creatorId: 'u2',
        extras: '[{"label":"l","value":"v","url":""}]',
        sortOrder: 4,
        number: 17,
      },
      {
        id: 'child1',
        parentId: 'task',
        columnId: 's-review',
        status: 'done',
        doneAt: null,
        assigneeId: 'u3',
        sortOrder: 1,
      },
      {
        id: 'child2',
        parentId: 'task',
        columnId: 's-plan',
        archived: 1,
        archivedAt: T0,
        archiveSource: 'manual',
        sortOrder: 2,
      },
    )
    .taskMembers('task', 'u2', 'u3')
    .tags('task', 'a', 'b')
    .taskMembers('child1', 'u2');
});
afterEach(() => bed.close());

describe('copy', () => {
  it('copies the task and its sub-tasks as new rows, mapping columns by name and keeping only target members', async () => {
    const before = bed.db.dump();
    const { item, dropped } = await taskApi.copy('task', 'dst');
    expect(item.id).toMatch(UUID_V4);
    expect(item).toMatchObject({
      uuid: item.id,
      projectId: 'dst',
      columnId: 'd-done',
      parentId: null,
      title: '原任务',
      description: '',
      kind: 'Bug',
      markDate: '2026-03-01T00:00:00.000Z',
      status: 'done',
      doneAt: '2026-02-02T00:00:00.000Z',
      assigneeId: null,
      creatorId: ME,
      extras: [{ label: 'l', value: 'v', url: '' }],
      sortOrder: 4,
      number: null,
      archived: 0,
      members: [{ userId: 'u3', name: 'Cy' }],
      tags: ['a', 'b'],
      column: { id: 'd-done' },
    });
    expect(item.createdAt).toMatch(ISO_MS);
    expect(dropped).toEqual({ assignee: { id: 'u2', name: 'Bo' }, members: [{ userId: 'u2', name: 'Bo' }] });

    const children = await bed.rows('Task', 'parentId = ?', [item.id]);
    expect(children.map((c) => [c.columnId, c.status, c.archived, c.assigneeId, c.sortOrder])).toEqual(
      expect.arrayContaining([
        ['d-first', 'done', 0, 'u3', 1],
        ['d-first', 'todo', 0, null, 2],
      ]),
    );
    const doneChild = children.find((c) => c.status === 'done')!;
    expect(doneChild.doneAt).toMatch(ISO_MS);
    expect(await bed.rows('TaskMember', 'taskId = ?', [doneChild.id])).toEqual([]);

    const after = bed.db.dump();
    for (const table of ['Task', 'TaskMember', 'TaskTag']) {
      expect(after[table]).toEqual(expect.arrayContaining(before[table]));
    }
    expect(bed.db.changeQueue().every((e) => e.op === 'PUT')).toBe(true);
  });

  it('keeps the assignee and reports nothing when everyone is a target member', async () => {
    const { item, dropped } = await taskApi.copy('task', 'src');
    expect(item.assignee).toEqual({ id: 'u2', name: 'Bo' });
    expect(item.columnId).toBe('s-done');
    expect(dropped).toEqual({ assignee: null, members: [] });
  });

  it('puts the copy into the first column, status unchanged, when no column has the name', async () => {
    bed.project('bare').columns('bare', { id: 'only', boundStatus: 'todo' });
    const { item } = await taskApi.copy('task', 'bare');
    expect(item).toMatchObject({ columnId: 'only', status: 'done' });
  });

  it.each([
    ['nope', 'dst', '任务不存在或无权限'],
    ['task', 'ghost', '目标项目不存在或你不是其成员'],
    ['task', 'empty', '目标项目没有可用的看板列'],
  ])('copy of %s into %s fails with "%s"', async (id, target, message) => {
    bed.project('empty');
    await bed.failsWithoutWriting(() => taskApi.copy(id, target), message);
  });

  it('fails with "未登录" without a signed-in user', async () => {
    setCurrentUserId(null);
    await bed.failsWithoutWriting(() => taskApi.copy('task', 'dst'), '未登录', 'unauthorised');
  });

  it('leaves nothing behind when copying a sub-task fails', async () => {
    bed.db.injectFailure((sql, params) => sql.startsWith('INSERT INTO Task ') && params[4] !== null);
    const before = bed.db.dump();
    await expect(taskApi.copy('task', 'dst')).rejects.toThrow('injected failure');
    expect(bed.db.dump()).toEqual(before);
  });
});

describe('archive and unarchive', () => {
  it('moves the task and its sub-tasks together, answering count 1, and back to their columns', async () => {
    expect(await taskApi.archive('task')).toEqual({ ok: true, count: 1 });
    const archived = await bed.rows('Task', 'id = ? OR parentId = ?', ['task', 'task']);
    expect(archived.map((t) => [t.archived, t.archiveSource])).toEqual(Array(3).fill([1, 'manual']));
    const stamp = archived[0].archivedAt;
    expect(stamp).toMatch(ISO_MS);
    expect(archived.every((t) => t.archivedAt === stamp && t.updatedAt === stamp)).toBe(true);
    expect((await taskApi.list('src')).items).toEqual([]);
    const { items } = await taskApi.archivedList('src');
    expect(items.map((t) => [t.id, t.children!.map((c) => c.id)])).toEqual([['task', ['child1', 'child2']]]);

    expect(await taskApi.unarchive('task')).toEqual({ ok: true, count: 1 });
    const back = await bed.rows('Task', 'id = ? OR parentId = ?', ['task', 'task']);
    expect(back.map((t) => [t.id, t.archived, t.archivedAt, t.archiveSource, t.columnId, t.status])).toEqual([
      ['child1', 0, null, null, 's-review', 'done'],
      ['child2', 0, null, null, 's-plan', 'todo'],
      ['task', 0, null, null, 's-done', 'done'],
    ]);
    expect((await taskApi.list('src')).items.map((t) => t.id)).toEqual(['task']);
  });

  it.each(['archive', 'unarchive'] as const)('%s refuses an unknown task', async (operation) => {
    await bed.failsWithoutWriting(() => taskApi[operation]('nope'), '任务不存在或无权限');
  });
});
