import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeFetch } from '../../lib/testing/fakeFetch';
import { CACHE_PREFIX } from '../cache';
import { setCurrentUserId } from '../sessionValues';
import { projectApi } from './projectApi';
import { ISO_MS, ME, T0, TestBed, UUID_V4 } from '../../lib/testing/taskTestBed';

let bed: TestBed;
beforeEach(() => {
  bed = new TestBed();
});
afterEach(() => {
  bed.close();
  vi.useRealTimers();
});

describe('list', () => {
  beforeEach(() => {
    bed
      .project('personal', { isPersonal: 1, updatedAt: '2026-01-01T00:00:00.000Z' })
      .project('recent', { updatedAt: '2026-03-01T00:00:00.000Z', taskKinds: '[]' }, [ME, 'u2'])
      .project('old-archived', {
        archived: 1,
        updatedAt: '2026-09-01T00:00:00.000Z',
        taskKinds: '[" A ","A","",null,"B"]',
      })
      .project('not-mine', {}, ['u2'])
      .tasks('recent', { id: 't1' }, { id: 't2', parentId: 't1' }, { id: 't3', archived: 1 });
  });

  it('answers the projects the user belongs to, active first, then the latest change, with counts', async () => {
    vi.stubGlobal('fetch', vi.fn());
    const { items } = await projectApi.list();
    expect(items.map((p) => [p.id, p.memberCount, p.taskCount, p.taskKinds])).toEqual([
      ['recent', 2, 3, []],
      ['personal', 1, 0, ['需求', 'Bug', 'FEATURE', '优化']],
      ['old-archived', 1, 0, ['A', 'B']],
    ]);
    expect(items[1]).toMatchObject({
      isPersonal: true,
      archived: false,
      code: null,
      icon: null,
      ownerId: ME,
    });
    expect(fetch).not.toHaveBeenCalled();
  });

  describe('without a personal project', () => {
    beforeEach(async () => {
      await bed.db.execute('DELETE FROM Project WHERE id = ?', ['personal']);
      vi.useFakeTimers();
    });

    it('asks the backend for one and reads again after the sync had time to bring it', async () => {
      const { fetch, sent } = fakeFetch(() => {
        bed.project('arrived', { isPersonal: 1, updatedAt: '2026-12-01T00:00:00.000Z' });
        return { status: 200, body: { items: [] } };
      });
      vi.stubGlobal('fetch', fetch);
      let done = false;
      const answer = projectApi.list().then((a) => ((done = true), a));
      await vi.advanceTimersByTimeAsync(1199);
      expect(done).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect((await answer).items[0].id).toBe('arrived');
      expect(sent.map((r) => `${r.method} ${r.url}`)).toEqual(['GET /api/projects']);
    });

    it('answers at once when offline without a cached answer', async () => {
      vi.stubGlobal('fetch', fakeFetch(() => 'network-failure').fetch);
      const { items } = await projectApi.list();
      expect(items.map((p) => p.id)).toEqual(['recent', 'old-archived']);
    });

    it('still waits when offline with a cached answer', async () => {
      localStorage.setItem(`${CACHE_PREFIX}/projects`, JSON.stringify({ ts: 1, uid: ME, data: {} }));
      vi.stubGlobal('fetch', fakeFetch(() => 'network-failure').fetch);
      let done = false;
      const answer = projectApi.list().then(() => (done = true));
      await vi.advanceTimersByTimeAsync(1100);
      expect(done).toBe(false);
      await vi.advanceTimersByTimeAsync(100);
      await answer;
    });
  });

  it('fails with "未登录" without a signed-in user', async () => {
    setCurrentUserId(null);
    await bed.failsWithoutWriting(() => projectApi.list(), '未登录', 'unauthorised');
  });
});

describe('detail', () => {
  it('answers members in joining order with name fallbacks, columns in board order, notes and counts', async () => {
    bed
      .users({ id: 'u2', name: 'Bo', email: 'bo@x.test' }, { id: 'u3', name: '' })
      .project('p', { notes: '[{"title":"a","content":"b"}]' }, [])
      .columns('p', { id: 'c-b', sortOrder: 1 }, { id: 'c-a', sortOrder: 1 }, { id: 'c-0', sortOrder: 0 })
      .tasks('p', { id: 't1' });
    bed.db.seed('ProjectMember', [
      { id: 'm3', projectId: 'p', userId: 'u3', createdAt: '2026-01-02T00:00:00.000Z' },
      { id: 'm2', projectId: 'p', userId: 'u2', permission: 'owner', createdAt: T0 },
      { id: 'm1', projectId: 'p', userId: 'ghost', createdAt: '2026-01-02T00:00:00.000Z' },
    ]);
    const { item } = await projectApi.detail('p');
    expect(item.members).toEqual([
      { userId: 'u2', name: 'Bo', email: 'bo@x.test', permission: 'owner' },
      { userId: 'ghost', name: 'ghost', email: '', permission: 'member' },
      { userId: 'u3', name: 'u3', email: '', permission: 'member' },
    ]);
    expect(item.columns.map((c) => c.id)).toEqual(['c-0', 'c-a', 'c-b']);
    expect(item).toMatchObject({ memberCount: 3, taskCount: 1, notes: [{ title: 'a', content: 'b' }] });
  });

  it('gives an empty notes list for unparsable notes', async () => {
    bed.project('p', { notes: '{oops' });
    expect((await projectApi.detail('p')).item.notes).toEqual([]);
  });

  it('fails for an unknown project', async () => {
    await bed.failsWithoutWriting(() => projectApi.detail('nope'), '项目不存在或无权限');
  });
});

describe('create', () => {
  it('writes the project, the membership and the four default columns in one go', async () => {
    const { item } = await projectApi.create({ name: '  新项目 ', code: ' ab12 ' });
    expect(item).toMatchObject({ name: '新项目', code: 'AB12', ownerId: ME, memberCount: 1, taskCount: 0 });
    expect(item.id).toMatch(UUID_V4);
    expect(item.uuid).toBe(item.id);
    expect(item.createdAt).toMatch(ISO_MS);
    expect(item.taskKinds).toEqual(['需求', 'Bug', 'FEATURE', '优化']);

    const project = await bed.row('Project', item.id);
    expect(project).toMatchObject({ isPersonal: 0, archived: 0, notes: '[]', taskKinds: null, icon: null });
    const [member] = await bed.rows('ProjectMember');
    expect(member).toMatchObject({
      projectId: item.id,
      userId: ME,
      permission: 'member',
      createdAt: item.createdAt,
    });
    expect(member.uuid).toMatch(UUID_V4);
    expect(member.uuid).not.toBe(member.id);
    const columns = await bed.db.getAll<Record<string, unknown>>(
      'SELECT name, sortOrder, boundStatus, retention FROM BoardColumn ORDER BY sortOrder',
    );
    expect(columns).toEqual([
      { name: 'Plan', sortOrder: 0, boundStatus: 'todo', retention: 'forever' },
      { name: 'Doing', sortOrder: 1, boundStatus: 'doing', retention: 'forever' },
      { name: 'Action', sortOrder: 2, boundStatus: null, retention: 'forever' },
      { name: 'Done', sortOrder: 3, boundStatus: 'done', retention: 'forever' },
    ]);
    expect(bed.db.changeQueue().map((e) => `${e.op} ${e.table}`)).toEqual([
      'PUT Project',
      'PUT ProjectMember',
      ...Array(4).fill('PUT BoardColumn'),
    ]);
  });

  it('leaves the code empty for the backend when none is given', async () => {
    const { item } = await projectApi.create({ name: 'x', code: '  ' });
    expect(item.code).toBeNull();
    expect((await bed.row('Project', item.id))!.code).toBeNull();
  });

  it.each([
    [{ name: '   ' }, '项目名称不能为空'],
    [{ name: '一'.repeat(21) }, '项目名称不能超过 20 字'],
    [{ name: 'x', code: 'A' }, '项目编号须为 2~8 位字母数字'],
    [{ name: 'x', code: 'AB-1' }, '项目编号须为 2~8 位字母数字'],
    [{ name: 'x', code: 'ABCDEFGH1' }, '项目编号须为 2~8 位字母数字'],
    [{ name: 'x', code: ' xy12' }, '项目编号 XY12 已被占用'],
  ])('refuses %j with "%s"', async (body, message) => {
    bed.project('other', { code: 'XY12' });
    await bed.failsWithoutWriting(() => projectApi.create(body), message);
  });

  it('fails with "未登录" without a signed-in user', async () => {
    setCurrentUserId(null);
    await bed.failsWithoutWriting(() => projectApi.create({ name: 'x' }), '未登录', 'unauthorised');
  });

  it('leaves nothing behind when a write inside the transaction fails', async () => {
    bed.db.injectFailure((sql) => sql.startsWith('INSERT INTO BoardColumn'));
    const before = bed.db.dump();
    await expect(projectApi.create({ name: 'x' })).rejects.toThrow('injected failure');
    expect(bed.db.dump()).toEqual(before);
  });
});

describe('update', () => {
  beforeEach(() => {
    bed.project('p', { code: 'OLD1' }).project('q', { code: 'TAKEN' }).tasks('p', { id: 't1' });
  });

  it('checks and stores every given field in one change', async () => {
    const notes = Array.from({ length: 60 }, (_, i) => ({
      title: `${i}`.repeat(60),
      content: 'c',
      extra: 1,
    }));
    const icon = `data:image/png;base64,${'A'.repeat(100)}`;
    const { item } = await projectApi.update('p', {
      name: ' 改名 ',
      code: ' new9 ',
      taskKinds: [' A ', 'A', '', 'B'],
      icon,
      archived: true,
      notes: [...notes.slice(0, 1), null, ...notes.slice(2)],
      autoArchive: '3d',
    });
    expect(item).toMatchObject({
      name: '改名',
      code: 'NEW9',
      taskKinds: ['A', 'B'],
      icon,
      archived: true,
      autoArchive: '3d',
    });
    expect(item.updatedAt).not.toBe(T0);
    expect(item.taskCount).toBe(1);
    const row = (await bed.row('Project', 'p'))!;
    const stored = JSON.parse(row.notes as string);
    expect(stored).toHaveLength(50);
    expect(stored[0]).toEqual({ title: '0'.repeat(50), content: 'c' });
    expect(stored[1]).toEqual({ title: '', content: '' });
    expect(row.taskKinds).toBe('["A","B"]');
    expect(bed.db.changeQueue().map((e) => `${e.op} ${e.table} ${e.id}`)).toEqual(['PATCH Project p']);
    expect((await bed.row('Task', 't1'))!.archived).toBe(0);
  });

  it('clears the icon and the auto-archive setting with null, and keeps its own code', async () => {
    await projectApi.update('p', { icon: 'data:image/png;base64,AA', autoArchive: '1w' });
    const { item } = await projectApi.update('p', { icon: null, autoArchive: null, code: 'old1' });
    expect(item).toMatchObject({ icon: null, autoArchive: null, code: 'OLD1' });
  });

  it('writes nothing for an empty body', async () => {
    await projectApi.update('p', {});
    expect(bed.db.changeQueue()).toEqual([]);
  });

  it.each([
    ['nope', {}, '项目不存在或无权限'],
    ['p', { name: '' }, '项目名称不能为空'],
    ['p', { code: null }, '项目编号须为 2~8 位字母数字'],
    ['p', { code: 'taken' }, '项目编号 TAKEN 已被占用'],
    ['p', { taskKinds: [] }, '至少保留一个任务类型'],
    ['p', { taskKinds: ['  ', ''] }, '至少保留一个任务类型'],
    ['p', { taskKinds: 'A' }, '至少保留一个任务类型'],
    ['p', { icon: 'https://x.test/a.png' }, '图标格式非法'],
    ['p', { icon: 12 }, '图标格式非法'],
    ['p', { icon: `data:image/png;base64,${'A'.repeat(300_000)}` }, '图标过大'],
    ['p', { notes: { title: 'x' } }, '信息块格式非法'],
    ['p', { name: 'ok', notes: 'x' }, '信息块格式非法'],
  ])('refuses %s %j with "%s"', async (id, body, message) => {
    await bed.failsWithoutWriting(() => projectApi.update(id, body as never), message);
  });
});

describe('remove', () => {
  it('deletes the project with its tasks, their members and tags, columns and memberships, and nothing else', async () => {
    bed
      .project('p')
      .project('keep')
      .columns('p', { id: 'c1' })
      .columns('keep', { id: 'k1' })
      .tasks('p', { id: 't1' }, { id: 't2', parentId: 't1' })
      .tasks('keep', { id: 'k-t' })
      .taskMembers('t2', ME)
      .tags('t1', 'x')
      .tags('k-t', 'y');
    expect(await projectApi.remove('p')).toEqual({ ok: true });
    const left = bed.db.dump();
    expect(left.Project.map((r) => (r as { id: string }).id)).toEqual(['keep']);
    for (const table of ['Task', 'BoardColumn', 'ProjectMember', 'TaskTag']) {
      expect(JSON.stringify(left[table])).not.toMatch(/"(p|t1|t2)"/);
      expect(left[table]).toHaveLength(1);
    }
    expect(left.TaskMember).toEqual([]);
    expect(new Set(bed.db.changeQueue().map((e) => e.op))).toEqual(new Set(['DELETE']));
  });

  it.each([
    ['nope', '项目不存在或无权限'],
    ['personal', '个人默认项目不可删除'],
  ])('refuses %s with "%s"', async (id, message) => {
    bed.project('personal', { isPersonal: 1 });
    await bed.failsWithoutWriting(() => projectApi.remove(id), message);
  });
});

describe('members', () => {
  beforeEach(() => {
    bed
      .users({ id: 'u2', name: 'Bo', email: 'bo@x.test' }, { id: 'u3', email: 'c@x.test' })
      .project('p', { ownerId: ME }, [ME])
      .project('theirs', { ownerId: 'u2' }, ['u2', ME, 'u3'])
      .project('personal', { isPersonal: 1 });
  });

  it('adds a user found by id or by trimmed e-mail, and answers the name', async () => {
    expect(await projectApi.addMember('p', { userId: 'u2' })).toEqual({
      ok: true,
      member: { userId: 'u2', name: 'Bo' },
    });
    expect(await projectApi.addMember('p', { email: ' c@x.test ' })).toEqual({
      ok: true,
      member: { userId: 'u3', name: 'u3' },
    });
    const added = await bed.rows('ProjectMember', 'projectId = ? AND userId != ?', ['p', ME]);
    expect(added.map((m) => [m.userId, m.permission])).toEqual(
      expect.arrayContaining([
        ['u2', 'member'],
        ['u3', 'member'],
      ]),
    );
    expect(added[0].createdAt).toMatch(ISO_MS);
  });

  it.each([
    ['nope', { userId: 'u2' }, '项目不存在或无权限'],
    ['personal', { userId: 'u2' }, '个人默认项目不可添加成员'],
    ['p', { userId: 'ghost' }, '用户不存在'],
    ['p', { email: 'BO@x.test' }, '用户不存在'],
    ['p', {}, '用户不存在'],
    ['theirs', { email: 'bo@x.test' }, '该用户已是项目成员'],
  ])('addMember %s %j fails with "%s"', async (id, body, message) => {
    await bed.failsWithoutWriting(() => projectApi.addMember(id, body), message);
  });

  it('lets anyone remove themself and the owner remove others', async () => {
    await projectApi.removeMember('theirs', ME);
    bed.db.seed('ProjectMember', [{ id: 'p-u2', projectId: 'p', userId: 'u2' }]);
    await projectApi.removeMember('p', 'u2');
    await projectApi.removeMember('p', ME);
    expect(await bed.rows('ProjectMember', 'projectId IN (?, ?)', ['p', 'theirs'])).toEqual([
      expect.objectContaining({ projectId: 'theirs', userId: 'u2' }),
      expect.objectContaining({ projectId: 'theirs', userId: 'u3' }),
    ]);
  });

  it.each([
    ['nope', 'u2', '项目不存在或无权限'],
    ['personal', ME, '个人默认项目不可移除成员'],
    ['theirs', 'u3', '只能移除自己，或由创建人移除他人'],
  ])('removeMember %s %s fails with "%s"', async (id, userId, message) => {
    await bed.failsWithoutWriting(() => projectApi.removeMember(id, userId), message);
  });

  it('refuses a signed-out caller even for an empty user id', async () => {
    setCurrentUserId(null);
    await bed.failsWithoutWriting(() => projectApi.removeMember('p', ''), '只能移除自己，或由创建人移除他人');
  });
});
