// The browser half: the real project view on the real PowerSync database,
// seeded with the task-list benchmark's project. Two measurements, each
// driven from run.mjs:
//   ?open — time from mounting the project view to the board drawn (every
//           column's count and first batch of cards), against taskApi.list
//           alone on the same project;
//   ?drag — frame times while run.mjs drags a card across a 500-card board.
import { PowerSyncDatabase } from '@powersync/web';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { taskApi } from '../../../ui/api/task';
import { setCurrentUserId } from '../../../ui/api/sessionValues';
import { GROW_BATCH } from '../../../ui/behaviours/useGrowingCount';
import { setTaskDatabase } from '../../../ui/lib/db/provider';
import { AppSchema } from '../../../ui/lib/powersync/schema';
import { lazyTaskDatabase } from '../../../ui/lib/powersync/taskDatabase';
import { setViewMode } from '../../../ui/lib/task';
import { ProjectView } from '../../../ui/pages/task/ProjectView';
import '../../../ui/styles/global.css';
// The task tab's styles come with its page, which the benchmark does not mount.
import '../../../ui/pages/task/task.css';
import { BENCH_PROJECT, benchRows, type BenchShape } from '../../task-list/benchData';

declare global {
  interface Window {
    benchReady?: boolean;
    benchError?: string;
    benchResult?: unknown;
    startFrames?: () => void;
    stopFrames?: () => number[];
    cardCount?: () => number;
    drawnCount?: () => number;
    openOnce?: () => Promise<number>;
  }
}

const params = new URLSearchParams(location.search);

async function seededDatabase(shape: BenchShape): Promise<PowerSyncDatabase> {
  const db = new PowerSyncDatabase({
    schema: AppSchema,
    database: { dbFilename: `task-board-bench-${Date.now()}.db`, enableMultiTabs: false },
  });
  await db.init();
  const rows = benchRows(shape);
  for (const table of AppSchema.tables) {
    const columns = table.columns.map((column) => column.name);
    await db.execute(
      `INSERT INTO ${table.name} (id, ${columns.join(', ')})
       SELECT json_extract(value, '$.id'), ${columns.map((c) => `json_extract(value, '$.${c}')`).join(', ')}
       FROM json_each(?)`,
      [JSON.stringify(rows[table.name] ?? [])],
    );
  }
  // Every card shows: done tasks stay on the board.
  await db.execute("UPDATE BoardColumn SET retention = 'forever'");
  setTaskDatabase(lazyTaskDatabase(async () => db));
  setCurrentUserId('u0');
  setViewMode(BENCH_PROJECT, 'board');
  return db;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * Whether the board shows all `tasks` in its column counts and every column
 * has drawn its first batch of cards (a column draws more as it is scrolled).
 */
function boardDrawn(tasks: number): boolean {
  const columns = [...document.querySelectorAll('.board-column')];
  let counted = 0;
  for (const column of columns) {
    const count = Number(column.querySelector('.board-column-count')?.textContent ?? 0);
    counted += count;
    if (column.querySelectorAll('.task-card').length < Math.min(count, GROW_BATCH)) return false;
  }
  return columns.length > 0 && counted === tasks;
}

/** Empties the page now: a board still shown would count as drawn. */
function unmount(root: Root): void {
  flushSync(() => root.render(<></>));
}

/** Mounts the project view and resolves once the board is drawn. */
async function openBoard(root: Root, tasks: number): Promise<number> {
  const start = performance.now();
  root.render(
    <ProjectView key={start} projectId={BENCH_PROJECT} onProjectsChanged={() => {}} onLeft={() => {}} />,
  );
  while (!boardDrawn(tasks)) await nextFrame();
  await nextFrame();
  return performance.now() - start;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function measureOpen(runs: number) {
  const topLevel = Number(params.get('tasks') ?? 2000);
  await seededDatabase({ topLevel, subtasks: 3, membersPerTask: 2, tagsPerTask: 2 });
  const root = createRoot(document.getElementById('root')!);
  const open: number[] = [];
  const list: number[] = [];
  await openBoard(root, topLevel); // warm-up
  for (let i = 0; i < runs; i++) {
    unmount(root);
    await nextFrame();
    const t = performance.now();
    await taskApi.list(BENCH_PROJECT);
    list.push(performance.now() - t);
    open.push(await openBoard(root, topLevel));
  }
  window.openOnce = async () => {
    unmount(root);
    return openBoard(root, topLevel);
  };
  return {
    topLevel,
    runs,
    openMs: median(open),
    listMs: median(list),
    ratio: median(open) / median(list),
    open,
    list,
  };
}

async function prepareDrag() {
  const topLevel = Number(params.get('tasks') ?? 500);
  await seededDatabase({ topLevel, subtasks: 3, membersPerTask: 2, tagsPerTask: 2 });
  const root = createRoot(document.getElementById('root')!);
  await openBoard(root, topLevel);
  let frames: number[] = [];
  let recording = false;
  let last = 0;
  const tick = (now: number) => {
    if (!recording) return;
    if (last) frames.push(now - last);
    last = now;
    requestAnimationFrame(tick);
  };
  window.startFrames = () => {
    frames = [];
    last = 0;
    recording = true;
    requestAnimationFrame(tick);
  };
  window.stopFrames = () => {
    recording = false;
    return frames;
  };
  window.cardCount = () =>
    [...document.querySelectorAll('.board-column-count')].reduce((n, el) => n + Number(el.textContent), 0);
  window.drawnCount = () => document.querySelectorAll('.task-card').length;
}

(params.has('drag')
  ? prepareDrag().then(() => (window.benchReady = true))
  : measureOpen(Number(params.get('runs') ?? 5)).then((r) => (window.benchResult = r))
).catch((error: unknown) => {
  window.benchError = String(error instanceof Error ? (error.stack ?? error.message) : error);
});
