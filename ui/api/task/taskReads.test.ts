import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SqlReader } from '../../lib/db/database';
import { taskApi } from './taskApi';
import { ME, TestBed } from '../../lib/testing/taskTestBed';

let bed: TestBed;
beforeEach(() => {
  bed = new TestBed();
});
afterEach(() => {
  bed.close();
  vi.useRealTimers();
});

type Row = Record<string, unknown> & { id: string };

/** The task shape read the slow way, one query per task and per person, as the definition states it. */
async function shapeOneByOne(db: SqlReader, row: Row, withChildren: boolean): Promise<unknown> {
  const nameOf = async (userId: string) =>
    (await db.getOptional<{ name: string | null }>('SELECT name FROM User WHERE id = ?', [userId]))?.name ||
    userId;
  const columns = await db.getAll<Row>(
    'SELECT * FROM BoardColumn WHERE projectId = ? ORDER BY sortOrder, id',
    [row.projectId],
  );
  const isMember = await db.getOptional('SELECT 1 FROM ProjectMember WHERE projectId = ? AND userId = ?', [
    row.projectId,
    row.assigneeId,
  ]);
  const memberRows = await db.getAll<{ userId: string }>('SELECT userId FROM TaskMember WHERE taskId = ?', [
    row.id,
  ]);
  const tagRows = await db.getAll<{ name: string }>('SELECT name FROM TaskTag WHERE taskId = ?', [row.id]);
  let extras: unknown;
  try {
    extras = JSON.parse(String(row.extras));
  } catch {
    extras = [];
  }
  const shaped: Record<string, unknown> = {
    ...row,
    extras: Array.isArray(extras) ? extras : [],
    column: columns.find((c) => c.id === row.columnId) ?? null,
    assignee: row.assigneeId
      ? { id: row.assigneeId, name: isMember ? await nameOf(String(row.assigneeId)) : row.assigneeId }
      : null,
    members: await Promise.all(
      memberRows.map(async (m) => ({ userId: m.userId, name: await nameOf(m.userId) })),
    ),
    tags: tagRows.map((t) => t.name),
  };
  if (withChildren) {
    const children = await db.getAll<Row>('SELECT * FROM Task WHERE parentId = ? ORDER BY sortOrder, id', [
      row.id,
    ]);
    shaped.children = await Promise.all(children.map((child) => shapeOneByOne(db, child, false)));
  }
  return shaped;
}

/** Two projects whose rows arrive interleaved, with the odd cases a sync can bring. */
function seedMessyProjects(topLevelCount: number): void {
  bed
    .users({ id: 'u2', name: 'Bo' }, { id: 'u3', name: null }, { id: 'outsider', name: 'Out' })
    .project('p', {}, [ME, 'u2', 'u3'])
    .project('q', {}, [ME, 'outsider'])
    .columns('p', { id: 'c2', sortOrder: 1 }, { id: 'c1', sortOrder: 1 }, { id: 'c0', sortOrder: 0 })
    .columns('q', { id: 'q-col' });
  const people = [ME, 'u2', 'u3', 'outsider', 'ghost'];
  for (let i = 0; i < topLevelCount; i++) {
    const id = `t${String(i).padStart(3, '0')}`;
    bed.tasks(
      'p',
      {
        id,
        columnId: ['c0', 'c1', 'c2', 'gone'][i % 4],
        sortOrder: i % 3,
        createdAt: `2026-01-0${1 + (i % 5)}T00:00:00.000Z`,
        assigneeId: i % 6 === 5 ? null : people[i % 5],
        extras: i % 4 === 0 ? '{broken' : i % 4 === 1 ? '[{"label":"l","value":"v","url":""}]' : null,
      },
      { id: `${id}-s2`, parentId: id, sortOrder: 1, archived: i % 2 },
      { id: `${id}-s1`, parentId: id, sortOrder: 1, status: 'done' },
    );
    // A sub-task that the sync placed in the other project.
    if (i % 7 === 3)
      bed.tasks('q', { id: `${id}-sq`, parentId: id, columnId: 'q-col', assigneeId: 'outsider' });
  }
  bed.tasks('p', { id: 'archived-top', archived: 1 });
  // Members and tags arrive in an order unrelated to the tasks.
  for (let round = 0; round < 2; round++) {
    for (let i = topLevelCount - 1; i >= 0; i--) {
      const id = `t${String(i).padStart(3, '0')}`;
      bed.taskMembers(round === 0 ? id : `${id}-s1`, people[(i + round) % 5]);
      bed.db.seed('TaskTag', [
        { id: `${id}-tag-${round}`, taskId: round === 0 ? id : `${id}-s2`, name: `z${i}-${round}` },
      ]);
      if (i % 3 === 0) bed.taskMembers(id, people[(i + 2) % 5]);
    }
  }
}

describe('list', () => {
  it('answers what the one-by-one definition gives, in a fixed number of queries', async () => {
    seedMessyProjects(24);
    const { items, total, columns } = await taskApi.list('p');
    const tops = await bed.db.getAll<Row>(
      `SELECT * FROM Task WHERE projectId = 'p' AND parentId IS NULL AND archived = 0 ORDER BY sortOrder, createdAt, id`,
    );
    expect(total).toBe(24);
    expect(items).toEqual(await Promise.all(tops.map((row) => shapeOneByOne(bed.db, row, true))));
    expect(columns.map((c) => c.id)).toEqual(['c0', 'c1', 'c2']);

    const queriesFor = async () => {
      const start = bed.db.statementLog.length;
      await taskApi.list('p');
      return bed.db.statementLog.length - start;
    };
    const fewTasksQueries = await queriesFor();
    seedMessyProjects(90);
    expect(await queriesFor()).toBe(fewTasksQueries);
    expect(fewTasksQueries).toBeLessThanOrEqual(8);
  });

  it('hides done tasks by their own column retention, counting them in total; sub-tasks stay', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-10-26T04:00:00.000Z'));
    bed.project('p').columns('p', { id: 'never', retention: 'never' }, { id: 'd3', retention: '3d' }).tasks(
      'p',
      { id: 'open', columnId: 'never', status: 'doing' },
      { id: 'hidden', columnId: 'never', status: 'done', doneAt: '2026-10-26T01:00:00.000Z' },
      { id: 'recent', columnId: 'd3', status: 'done', doneAt: '2026-10-23T16:00:00.000Z', sortOrder: 1 },
      { id: 'stale', columnId: 'd3', status: 'done', doneAt: '2026-10-23T15:59:59.999Z', sortOrder: 1 },
      {
        id: 'child',
        parentId: 'open',
        columnId: 'never',
        status: 'done',
        doneAt: '2026-01-01T00:00:00.000Z',
      },
    );
    const { items, total } = await taskApi.list('p');
    expect(items.map((t) => [t.id, t.children!.map((c) => c.id)])).toEqual([
      ['open', ['child']],
      ['recent', []],
    ]);
    expect(total).toBe(4);
  });

  it('answers an empty board for a project without tasks', async () => {
    bed.project('p');
    expect(await taskApi.list('p')).toEqual({ items: [], columns: [], total: 0 });
  });
});

describe('detail', () => {
  it('answers the task shaped, without children', async () => {
    bed
      .project('p')
      .columns('p', { id: 'c' })
      .tasks('p', { id: 't', columnId: 'c' }, { id: 's', parentId: 't' })
      .tags('t', 'x');
    const { item } = await taskApi.detail('t');
    expect(item).toMatchObject({
      id: 't',
      tags: ['x'],
      column: { id: 'c' },
      assignee: null,
      members: [],
      extras: [],
    });
    expect(item).not.toHaveProperty('children');
  });

  it('fails for an unknown task', async () => {
    await bed.failsWithoutWriting(() => taskApi.detail('nope'), '任务不存在或无权限');
  });
});

describe('archivedList', () => {
  const archivedAt = (i: number) => `2026-03-${String(1 + (i % 28)).padStart(2, '0')}T0${i % 10}:00:00.000Z`;

  beforeEach(() => {
    bed.project('p').columns('p', { id: 'c1' }, { id: 'c2' });
    bed.tasks(
      'p',
      ...Array.from({ length: 45 }, (_, i) => ({
        id: `a${String(i).padStart(2, '0')}`,
        title: `Report ${i}`,
        archived: 1,
        archivedAt: i < 4 ? '2026-03-10T05:00:00.000Z' : archivedAt(i),
        archiveSource: 'manual',
        columnId: i % 2 ? 'c1' : 'c2',
        kind: i % 3 ? 'Bug' : null,
      })),
      { id: 'active', title: 'Report active' },
      { id: 'sub', parentId: 'a00', archived: 1, archivedAt: '2026-03-31T00:00:00.000Z' },
    );
  });

  it('pages 45 tasks by 20 as 20, 20 and 5, newest first, each task once with its sub-tasks', async () => {
    const seen: string[] = [];
    let cursor: string | null = null;
    const sizes: number[] = [];
    do {
      const page: Awaited<ReturnType<typeof taskApi.archivedList>> = await taskApi.archivedList('p', {
        limit: 20,
        cursor,
      });
      sizes.push(page.items.length);
      seen.push(...page.items.map((t) => t.id));
      cursor = page.nextCursor;
      if (cursor) expect(cursor).toBe(`${page.items[19].archivedAt}|${page.items[19].id}`);
    } while (cursor);
    expect(sizes).toEqual([20, 20, 5]);
    expect(new Set(seen).size).toBe(45);
    const all = await bed.db.getAll<Row>(
      `SELECT id FROM Task WHERE archived = 1 AND parentId IS NULL ORDER BY archivedAt DESC, id DESC`,
    );
    expect(seen).toEqual(all.map((r) => r.id));
    const a00 = (await taskApi.archivedList('p', { keyword: 'Report 0' })).items.find((t) => t.id === 'a00')!;
    expect(a00.children!.map((c) => c.id)).toEqual(['sub']);
  });

  it.each([
    { limit: 500, size: 45, next: false },
    { limit: 0, size: 20, next: true },
    { limit: 'x', size: 20, next: true },
    { limit: -3, size: 1, next: true },
    { limit: '45', size: 45, next: false },
  ])('limit $limit reads $size', async ({ limit, size, next }) => {
    const page = await taskApi.archivedList('p', { limit });
    expect(page.items).toHaveLength(size);
    expect(page.nextCursor !== null).toBe(next);
  });

  it('never reads more than 100 per page', async () => {
    bed.tasks(
      'p',
      ...Array.from({ length: 80 }, (_, i) => ({ id: `b${i}`, archived: 1, archivedAt: archivedAt(i) })),
    );
    const page = await taskApi.archivedList('p', { limit: 500 });
    expect(page.items).toHaveLength(100);
    expect(page.nextCursor).not.toBeNull();
  });

  it.each([
    {
      params: { keyword: ' report 1 ' },
      ids: ['a01', 'a10', 'a11', 'a12', 'a13', 'a14', 'a15', 'a16', 'a17', 'a18', 'a19'],
    },
    { params: { keyword: 'Report _4' }, ids: ['a14', 'a24', 'a34', 'a44'] },
    { params: { keyword: 'Report 4%' }, ids: ['a04', 'a40', 'a41', 'a42', 'a43', 'a44'] },
    { params: { keyword: "x' OR 1=1 --" }, ids: [] },
    {
      params: { kind: 'Bug', columnId: 'c1', keyword: 'Report 1' },
      ids: ['a01', 'a11', 'a13', 'a17', 'a19'],
    },
    { params: { from: '2026-03-10', to: '2026-03-10' }, ids: ['a00', 'a01', 'a02', 'a03', 'a09', 'a37'] },
    { params: { from: '2026-03-28' }, ids: ['a27'] },
  ])('filters by $params', async ({ params, ids }) => {
    const { items } = await taskApi.archivedList('p', { ...params, limit: 100 });
    expect(items.map((t) => t.id).sort()).toEqual(ids);
  });

  it('counts a task archived at the first instant of the from-day', async () => {
    bed.tasks('p', { id: 'midnight', archived: 1, archivedAt: '2026-04-01T00:00:00.000Z' });
    const { items } = await taskApi.archivedList('p', { from: '2026-04-01' });
    expect(items.map((t) => t.id)).toEqual(['midnight']);
  });
});
