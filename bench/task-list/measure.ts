// Times taskApi.list against one plain read of the project's task rows on
// whatever database the task operations are given.
import type { TaskDatabase } from '../../ui/lib/db/database';
import { setTaskDatabase } from '../../ui/lib/db/provider';
import { taskApi } from '../../ui/api/task/taskApi';
import { BENCH_PROJECT } from './benchData';

export interface Measurement {
  listMs: number;
  plainMs: number;
  ratio: number;
  visible: number;
  total: number;
}

async function bestOf(times: number, work: () => Promise<unknown>): Promise<number> {
  let best = Infinity;
  for (let i = 0; i < times; i++) {
    const start = performance.now();
    await work();
    best = Math.min(best, performance.now() - start);
  }
  return best;
}

/** Mean over the rounds of the best of three calls; the two alternate so both see the same load. */
export async function measureList(db: TaskDatabase, rounds: number): Promise<Measurement> {
  setTaskDatabase(db);
  try {
    const plain = () => db.getAll('SELECT * FROM Task WHERE projectId = ?', [BENCH_PROJECT]);
    const list = () => taskApi.list(BENCH_PROJECT);
    for (let i = 0; i < 2; i++) await Promise.all([plain(), list()]);
    let listMs = 0;
    let plainMs = 0;
    for (let i = 0; i < rounds; i++) {
      plainMs += await bestOf(3, plain);
      listMs += await bestOf(3, list);
    }
    const answer = await list();
    return {
      listMs: listMs / rounds,
      plainMs: plainMs / rounds,
      ratio: listMs / plainMs,
      visible: answer.items.length,
      total: answer.total,
    };
  } finally {
    setTaskDatabase(null);
  }
}
