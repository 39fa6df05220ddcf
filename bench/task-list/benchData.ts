// The benchmark's project: rows for every table, as the sync stream would bring them.

export interface BenchShape {
  topLevel: number;
  subtasks: number;
  membersPerTask: number;
  tagsPerTask: number;
}

export const FULL_SHAPE: BenchShape = { topLevel: 2000, subtasks: 3, membersPerTask: 2, tagsPerTask: 2 };
export const SMOKE_SHAPE: BenchShape = { topLevel: 100, subtasks: 3, membersPerTask: 2, tagsPerTask: 2 };

export const BENCH_PROJECT = 'bench-project';
const USERS = ['u0', 'u1', 'u2', 'u3', 'u4', 'u5'];

type Row = Record<string, unknown> & { id: string };

/** Rows per table. Every task, top-level or sub-task, has the members and tags of the shape. */
export function benchRows(shape: BenchShape): Record<string, Row[]> {
  const t0 = Date.parse('2026-01-01T00:00:00.000Z');
  const stamp = (i: number) => new Date(t0 + i * 1000).toISOString();
  const columns = [
    { id: 'col-plan', boundStatus: 'todo', retention: 'forever' },
    { id: 'col-doing', boundStatus: 'doing', retention: 'forever' },
    { id: 'col-action', boundStatus: null, retention: 'forever' },
    { id: 'col-done', boundStatus: 'done', retention: 'week' },
  ];
  const tasks: Row[] = [];
  const members: Row[] = [];
  const tags: Row[] = [];
  const addPeople = (taskId: string, i: number) => {
    for (let m = 0; m < shape.membersPerTask; m++) {
      members.push({
        id: `${taskId}-m${m}`,
        uuid: `${taskId}-m${m}`,
        taskId,
        userId: USERS[(i + m) % USERS.length],
      });
    }
    for (let g = 0; g < shape.tagsPerTask; g++) {
      tags.push({ id: `${taskId}-g${g}`, uuid: `${taskId}-g${g}`, taskId, name: `标签${(i + g) % 17}` });
    }
  };
  let n = 0;
  for (let i = 0; i < shape.topLevel; i++) {
    const id = `task-${i}`;
    const column = columns[i % columns.length];
    const done = column.id === 'col-done';
    tasks.push({
      id,
      uuid: id,
      projectId: BENCH_PROJECT,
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
    for (let s = 0; s < shape.subtasks; s++) {
      const sid = `${id}-s${s}`;
      tasks.push({
        id: sid,
        uuid: sid,
        projectId: BENCH_PROJECT,
        columnId: column.id,
        parentId: id,
        title: `子任务 ${s}`,
        description: '',
        status: 'todo',
        assigneeId: USERS[(i + s) % USERS.length],
        creatorId: 'u0',
        extras: '[]',
        sortOrder: s,
        number: shape.topLevel + i * shape.subtasks + s + 1,
        archived: 0,
        createdAt: stamp(n++),
        updatedAt: stamp(n),
      });
      addPeople(sid, i + s);
    }
  }
  return {
    User: USERS.map((id, i) => ({ id, name: i === 5 ? null : `用户${i}`, email: `${id}@bench.test` })),
    Project: [
      {
        id: BENCH_PROJECT,
        uuid: BENCH_PROJECT,
        code: 'BENCH',
        name: 'Bench',
        ownerId: 'u0',
        isPersonal: 0,
        archived: 0,
      },
    ],
    ProjectMember: USERS.slice(0, 5).map((userId, i) => ({
      id: `pm${i}`,
      uuid: `pm${i}`,
      projectId: BENCH_PROJECT,
      userId,
    })),
    BoardColumn: columns.map((c, i) => ({
      ...c,
      uuid: c.id,
      projectId: BENCH_PROJECT,
      name: c.id,
      sortOrder: i,
    })),
    Task: tasks,
    TaskMember: members,
    TaskTag: tags,
  };
}
