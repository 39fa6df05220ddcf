// taskApi.list on a large project against one plain read of the project's
// task rows, on the same PowerSync-shaped SQLite database.
import { setTaskDatabase } from '../../ui/lib/db/provider';
import { openTestDatabase, type SqliteTestDatabase } from '../../ui/lib/db/sqliteTestDatabase';
import { AppSchema } from '../../ui/lib/powersync/schema';
import { taskApi } from '../../ui/api/task/taskApi';

export interface BenchOptions {
  topLevel: number;
  subtasks: number;
  membersPerTask: number;
  tagsPerTask: number;
  rounds: number;
}

export interface BenchResult {
  rows: Record<string, number>;
  listMs: number;
  plainMs: number;
  ratio: number;
  visible: number;
  total: number;
}

const PROJECT = 'bench-project';
const USERS = ['u0', 'u1', 'u2', 'u3', 'u4', 'u5'];

function seed(db: SqliteTestDatabase, o: BenchOptions): void {
  const t0 = Date.parse('2026-01-01T00:00:00.000Z');
  const stamp = (i: number) => new Date(t0 + i * 1000).toISOString();
  db.seed(
    'User',
    USERS.map((id, i) => ({ id, name: i === 5 ? null : `用户${i}`, email: `${id}@bench.test` })),
  );
  db.seed('Project', [
    { id: PROJECT, uuid: PROJECT, code: 'BENCH', name: 'Bench', ownerId: 'u0', isPersonal: 0, archived: 0 },
  ]);
  db.seed(
    'ProjectMember',
    USERS.slice(0, 5).map((userId, i) => ({ id: `pm${i}`, projectId: PROJECT, userId })),
  );
  const columns = [
    { id: 'col-plan', boundStatus: 'todo', retention: 'forever' },
    { id: 'col-doing', boundStatus: 'doing', retention: 'forever' },
    { id: 'col-action', boundStatus: null, retention: 'forever' },
    { id: 'col-done', boundStatus: 'done', retention: 'week' },
  ];
  db.seed(
    'BoardColumn',
    columns.map((c, i) => ({ ...c, uuid: c.id, projectId: PROJECT, name: c.id, sortOrder: i })),
  );

  const tasks: Record<string, unknown>[] = [];
  const members: Record<string, unknown>[] = [];
  const tags: Record<string, unknown>[] = [];
  const addPeople = (taskId: string, i: number) => {
    for (let m = 0; m < o.membersPerTask; m++)
      members.push({ id: `${taskId}-m${m}`, taskId, userId: USERS[(i + m) % USERS.length] });
    for (let g = 0; g < o.tagsPerTask; g++)
      tags.push({ id: `${taskId}-g${g}`, taskId, name: `标签${(i + g) % 17}` });
  };
  let n = 0;
  for (let i = 0; i < o.topLevel; i++) {
    const id = `task-${i}`;
    const column = columns[i % columns.length];
    const done = column.id === 'col-done';
    tasks.push({
      id,
      uuid: id,
      projectId: PROJECT,
      columnId: column.id,
      parentId: null,
      title: `任务 ${i}`,
      description: '说明'.repeat(20),
      kind: ['需求', 'Bug', null][i % 3],
      markDate: null,
      status: done ? 'done' : (column.boundStatus ?? 'todo'),
      doneAt: done ? stamp(i) : null,
      assigneeId: USERS[i % USERS.length],
      creatorId: 'u0',
      extras: i % 5 === 0 ? '[{"label":"链接","value":"v","url":"https://example.test"}]' : '[]',
      sortOrder: i % 50,
      number: i + 1,
      archived: 0,
      createdAt: stamp(n++),
      updatedAt: stamp(n),
    });
    addPeople(id, i);
    for (let s = 0; s < o.subtasks; s++) {
      const sid = `${id}-s${s}`;
      tasks.push({
        id: sid,
        uuid: sid,
        projectId: PROJECT,
        columnId: column.id,
        parentId: id,
        title: `子任务 ${s}`,
        description: '',
        status: 'todo',
        assigneeId: USERS[(i + s) % USERS.length],
        creatorId: 'u0',
        extras: '[]',
        sortOrder: s,
        number: o.topLevel + i * o.subtasks + s + 1,
        archived: 0,
        createdAt: stamp(n++),
        updatedAt: stamp(n),
      });
      addPeople(sid, i + s);
    }
  }
  db.seed('Task', tasks);
  db.seed('TaskMember', members);
  db.seed('TaskTag', tags);
}

async function medianMs(rounds: number, work: () => Promise<unknown>): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    await work();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

export async function runListBench(o: BenchOptions): Promise<BenchResult> {
  const db = openTestDatabase(AppSchema);
  try {
    seed(db, o);
    setTaskDatabase(db);
    const plain = () => db.getAll('SELECT * FROM Task WHERE projectId = ?', [PROJECT]);
    const list = () => taskApi.list(PROJECT);
    for (let i = 0; i < 3; i++) await Promise.all([plain(), list()]);
    // Alternate the two so that both see the same machine load.
    let listMs = 0;
    let plainMs = 0;
    for (let i = 0; i < o.rounds; i++) {
      plainMs += await medianMs(3, plain);
      listMs += await medianMs(3, list);
    }
    listMs /= o.rounds;
    plainMs /= o.rounds;
    const answer = await list();
    const rows: Record<string, number> = {};
    for (const table of ['Task', 'TaskMember', 'TaskTag']) {
      rows[table] = (db.raw.prepare(`SELECT COUNT(*) AS n FROM ${table}`).get() as { n: number }).n;
    }
    return {
      rows,
      listMs,
      plainMs,
      ratio: listMs / plainMs,
      visible: answer.items.length,
      total: answer.total,
    };
  } finally {
    setTaskDatabase(null);
    db.close();
  }
}
