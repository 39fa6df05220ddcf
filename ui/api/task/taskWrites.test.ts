import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setCurrentUserId } from '../sessionValues';
import { taskApi } from './taskApi';
import { ISO_MS, ME, T0, TestBed, UUID_V4 } from '../../lib/testing/taskTestBed';

let bed: TestBed;
beforeEach(() => {
  bed = new TestBed()
    .users({ id: 'u2', name: 'Bo' })
    .project('p', {}, [ME, 'u2'])
    .project('q', {}, ['u2'])
    .columns(
      'p',
      { id: 'plan', boundStatus: 'todo' },
      { id: 'doing', boundStatus: 'doing' },
      { id: 'free' },
      { id: 'done', boundStatus: 'done' },
    )
    .columns('q', { id: 'q-col' })
    .tasks(
      'p',
      { id: 'top', columnId: 'plan' },
      { id: 'sub', parentId: 'top', columnId: 'plan' },
      { id: 'solo', columnId: 'free' },
    )
    .tasks('q', { id: 'foreign', columnId: 'q-col' });
});
afterEach(() => bed.close());

const queueOf = () => bed.db.changeQueue().map((e) => `${e.op} ${e.table}`);

describe('create', () => {
  it('writes the task into the first column with its people and tags, the signed-in member as assignee', async () => {
    const { item } = await taskApi.create('p', {
      title: '  交周报 ',
      kind: ' 需求 ',
      markDate: '2026-10-26',
      memberIds: ['u2', 'outsider', 'u2'],
      tags: ['a', '', ' b ', 'x'.repeat(25)],
    });
    expect(item.id).toMatch(UUID_V4);
    expect(item).toMatchObject({
      uuid: item.id,
      projectId: 'p',
      columnId: 'plan',
      parentId: null,
      title: '交周报',
      description: '',
      kind: '需求',
      markDate: '2026-10-26T00:00:00.000Z',
      status: 'todo',
      doneAt: null,
      assigneeId: ME,
      assignee: { id: ME, name: ME },
      creatorId: ME,
      extras: [],
      sortOrder: 0,
      number: null,
      archived: 0,
      archivedAt: null,
      archiveSource: null,
      members: [{ userId: 'u2', name: 'Bo' }],
      tags: ['a', ' b ', 'x'.repeat(20)],
      column: { id: 'plan' },
    });
    expect(item.createdAt).toMatch(ISO_MS);
    expect(item.updatedAt).toBe(item.createdAt);
    expect(queueOf()).toEqual(['PUT Task', 'PUT TaskMember', ...Array(3).fill('PUT TaskTag')]);
    const [member] = await bed.rows('TaskMember');
    expect(member.uuid).toMatch(UUID_V4);
    expect(member.uuid).not.toBe(member.id);
  });

  it.each([
    { name: 'no assigneeId: the creator when a member', project: 'p', body: {}, assignee: ME },
    {
      name: 'no assigneeId: nobody when the creator is not a member',
      project: 'q',
      body: {},
      assignee: null,
    },
    { name: 'null: nobody', project: 'p', body: { assigneeId: null }, assignee: null },
    { name: 'a member', project: 'p', body: { assigneeId: 'u2' }, assignee: 'u2' },
  ])('assignee, $name', async ({ project, body, assignee }) => {
    const { item } = await taskApi.create(project, { title: 't', ...body });
    expect(item.assigneeId).toBe(assignee);
  });

  it('creates a sub-task under a top-level parent of the same project', async () => {
    const { item } = await taskApi.create('p', { title: 's', parentId: 'top' });
    expect(item.parentId).toBe('top');
  });

  it('makes a task done without doneAt when the first column is bound to done', async () => {
    bed.project('r').columns('r', { id: 'r-done', boundStatus: 'done' });
    const { item } = await taskApi.create('r', { title: 't' });
    expect(item).toMatchObject({ status: 'done', doneAt: null, columnId: 'r-done' });
  });

  it.each([
    [{ title: ' ' }, '任务标题不能为空'],
    [{ title: '字'.repeat(31) }, '任务标题不能超过 30 字'],
    [{ title: 't', markDate: '明天' }, '时间标记格式非法'],
    [{ title: 't', markDate: '2026-02-30' }, '时间标记格式非法'],
    [{ title: 't', parentId: 'ghost' }, '父任务不存在'],
    [{ title: 't', parentId: 'foreign' }, '子任务必须与父任务同项目'],
    [{ title: 't', parentId: 'sub' }, '仅支持一级子任务'],
    [{ title: 't', assigneeId: 'outsider' }, '负责人必须是项目成员'],
  ])('refuses %j with "%s"', async (body, message) => {
    await bed.failsWithoutWriting(() => taskApi.create('p', body), message);
  });

  it('refuses a project without columns, and a signed-out caller', async () => {
    bed.project('empty');
    await bed.failsWithoutWriting(() => taskApi.create('empty', { title: 't' }), '项目没有可用的看板列');
    setCurrentUserId(null);
    await bed.failsWithoutWriting(() => taskApi.create('p', { title: 't' }), '未登录', 'unauthorised');
  });

  it('leaves nothing behind when a tag insert fails', async () => {
    bed.db.injectFailure((sql) => sql.startsWith('INSERT INTO TaskTag'));
    const before = bed.db.dump();
    await expect(taskApi.create('p', { title: 't', memberIds: ['u2'], tags: ['a'] })).rejects.toThrow(
      'injected failure',
    );
    expect(bed.db.dump()).toEqual(before);
  });
});

describe('update', () => {
  it('checks and stores the plain fields in one change', async () => {
    const { item } = await taskApi.update('solo', {
      title: ' 新标题 ',
      description: 'd',
      kind: ' ',
      markDate: '2026-10-26T10:00:00+08:00',
      extras: [{ label: 'L'.repeat(45), value: 'v', url: null, junk: 1 }, 'odd'],
      sortOrder: 'x' as never,
      assigneeId: 'u2',
    });
    expect(item).toMatchObject({
      title: '新标题',
      description: 'd',
      kind: null,
      markDate: '2026-10-26T02:00:00.000Z',
      extras: [
        { label: 'L'.repeat(40), value: 'v', url: '' },
        { label: '', value: '', url: '' },
      ],
      sortOrder: 0,
      assignee: { id: 'u2', name: 'Bo' },
      columnId: 'free',
    });
    expect(item.updatedAt).not.toBe(T0);
    expect(queueOf()).toEqual(['PATCH Task']);
  });

  it.each([null, ''])('clears the assignee and the time mark with %j', async (empty) => {
    await taskApi.update('solo', { assigneeId: 'u2', markDate: '2026-01-01' });
    const { item } = await taskApi.update('solo', { assigneeId: empty, markDate: empty });
    expect(item).toMatchObject({ assigneeId: null, assignee: null, markDate: null });
  });

  it.each([
    {
      name: 'column bound to done stamps doneAt',
      id: 'solo',
      body: { columnId: 'done' },
      column: 'done',
      status: 'done',
      stamped: true,
    },
    {
      name: 'status done moves to the done column',
      id: 'solo',
      body: { status: 'done' },
      column: 'done',
      status: 'done',
      stamped: true,
    },
    {
      name: 'column binding beats status',
      id: 'solo',
      body: { columnId: 'doing', status: 'done' },
      column: 'doing',
      status: 'doing',
      stamped: false,
    },
    {
      name: 'a sub-task only changes status',
      id: 'sub',
      body: { status: 'done' },
      column: 'plan',
      status: 'done',
      stamped: true,
    },
  ])('$name', async ({ id, body, column, status, stamped }) => {
    const { item } = await taskApi.update(id, body);
    expect([item.columnId, item.status]).toEqual([column, status]);
    if (stamped) expect(item.doneAt).toMatch(ISO_MS);
    else expect(item.doneAt).toBeNull();
  });

  it('keeps a done task in place and done when no column is bound to done', async () => {
    await bed.db.execute("UPDATE BoardColumn SET boundStatus = NULL WHERE id = 'done'");
    const { item } = await taskApi.update('solo', { status: 'done' });
    expect(item).toMatchObject({ columnId: 'free', status: 'done' });
  });

  it('moves tasks between parents, applying the column rules to the task as it was', async () => {
    const { item } = await taskApi.update('solo', { parentId: 'top', columnId: 'done' });
    expect(item).toMatchObject({ parentId: 'top', columnId: 'done', status: 'done' });
    expect((await taskApi.update('sub', { parentId: null })).item.parentId).toBeNull();
  });

  it('replaces members and tags: members of the project only, ten trimmed tags at most', async () => {
    bed.taskMembers('solo', ME).tags('solo', 'old');
    const tags = [' t1 ', '', ...Array.from({ length: 10 }, (_, i) => `t${i + 2}`)];
    const { item } = await taskApi.update('solo', { memberIds: ['u2', 'outsider'], tags });
    expect(item.members).toEqual([{ userId: 'u2', name: 'Bo' }]);
    expect(item.tags).toEqual(['t1', 't2', 't3', 't4', 't5', 't6', 't7', 't8', 't9', 't10']);
    expect(item.updatedAt).toBe(T0);
    expect(queueOf().filter((e) => e.startsWith('DELETE'))).toEqual(['DELETE TaskMember', 'DELETE TaskTag']);
  });

  it.each([
    ['nope', {}, '任务不存在或无权限'],
    ['solo', { title: '' }, '任务标题不能为空'],
    ['solo', { title: 'x'.repeat(31) }, '任务标题不能超过 30 字'],
    ['solo', { markDate: '2026/10/26' }, '时间标记格式非法'],
    ['solo', { markDate: 20261026 }, '时间标记格式非法'],
    ['solo', { extras: { label: 'x' } }, '扩展信息格式非法'],
    ['solo', { assigneeId: 'outsider' }, '负责人必须是项目成员'],
    ['solo', { status: 'finished' }, '任务状态取值非法'],
    ['solo', { status: null }, '任务状态取值非法'],
    ['solo', { columnId: 'q-col' }, '看板列不存在'],
    ['solo', { parentId: 'solo' }, '不能成为自己的子任务'],
    ['solo', { parentId: 'ghost' }, '目标任务不存在'],
    ['solo', { parentId: 'foreign' }, '子任务必须与父任务同项目'],
    ['solo', { parentId: 'sub' }, '仅支持一级子任务'],
    ['top', { parentId: 'solo' }, '该任务已有子任务，不能成为子任务'],
    ['solo', { title: 'fine', tags: ['a'], status: 'bogus' }, '任务状态取值非法'],
  ])('%s %j fails with "%s"', async (id, body, message) => {
    await bed.failsWithoutWriting(() => taskApi.update(id, body as never), message);
  });

  it('leaves nothing behind when the tag replacement fails', async () => {
    bed.tags('solo', 'old');
    bed.db.injectFailure((sql) => sql.startsWith('INSERT INTO TaskTag'));
    const before = bed.db.dump();
    await expect(taskApi.update('solo', { title: 'new', tags: ['a'] })).rejects.toThrow('injected failure');
    expect(bed.db.dump()).toEqual(before);
  });
});

describe('reorder and remove', () => {
  it('numbers the listed tasks by position, wherever they belong', async () => {
    expect(await taskApi.reorder('p', ['solo', '', 'top', 'foreign'])).toEqual({ ok: true });
    const orders = await bed.db.getAll('SELECT id, sortOrder FROM Task ORDER BY sortOrder, id');
    expect(orders).toEqual([
      { id: 'solo', sortOrder: 0 },
      { id: 'sub', sortOrder: 0 },
      { id: 'top', sortOrder: 1 },
      { id: 'foreign', sortOrder: 2 },
    ]);
  });

  it.each([[[]], [['', '']], [null]])('reorder refuses %j', async (ids) => {
    await bed.failsWithoutWriting(() => taskApi.reorder('p', ids as never), 'ids 不能为空');
  });

  it('removes a task with its sub-tasks and all their members and tags', async () => {
    bed
      .tasks('p', { id: 'sub2', parentId: 'top' })
      .taskMembers('sub2', ME)
      .tags('top', 'x')
      .tags('solo', 'keep');
    expect(await taskApi.remove('top')).toEqual({ ok: true, deletedSubtasks: 2 });
    expect((await bed.rows('Task')).map((t) => t.id)).toEqual(['foreign', 'solo']);
    expect(await bed.rows('TaskMember')).toEqual([]);
    expect((await bed.rows('TaskTag')).map((t) => t.name)).toEqual(['keep']);
  });

  it('refuses to remove an unknown task', async () => {
    await bed.failsWithoutWriting(() => taskApi.remove('nope'), '任务不存在或无权限');
  });
});
