// The browser half: the real project view on the real PowerSync database,
// seeded with the task-list benchmark's project, in a scroll container like
// the app's. Two measurements, each driven from run.mjs, on the board or
// (&mode=list) on the list:
//   ?open — time from mounting the project view to the view drawn (the board:
//           every column's count and first batch of cards; the list: its
//           first batch of rows), against taskApi.list alone on the same project;
//   ?drag — frame times while run.mjs drags a card across a 500-card board,
//           or a row down a long list.
import { PowerSyncDatabase } from '@powersync/web';
import { Profiler } from 'react';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { taskApi } from '../../../ui/api/task';
import { setCurrentUserId } from '../../../ui/api/sessionValues';
import { GROW_BATCH } from '../../../ui/behaviours/useGrowingCount';
import { setTaskDatabase } from '../../../ui/lib/db/provider';
import { AppSchema } from '../../../ui/lib/powersync/schema';
import { lazyTaskDatabase } from '../../../ui/lib/powersync/taskDatabase';
import { setViewMode, type ViewMode } from '../../../ui/lib/task';
import { ProjectView } from '../../../ui/pages/task/ProjectView';
import '../../../ui/styles/global.css';
// The app's scroll container, whose styles decide how the list scrolls.
import '../../../ui/layouts/MobileShell.css';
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
    renderStats?: () => { commits: number; renderMs: number };
    openOnce?: () => Promise<number>;
  }
}

const params = new URLSearchParams(location.search);
const mode: ViewMode = params.get('mode') === 'list' ? 'list' : 'board';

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
  setViewMode(BENCH_PROJECT, mode);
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

/** Whether the list shows its first batch of rows. */
function listDrawn(tasks: number): boolean {
  return document.querySelectorAll('.task-row').length >= Math.min(tasks, GROW_BATCH);
}

const drawn = mode === 'list' ? listDrawn : boardDrawn;

/** Empties the page now: a board still shown would count as drawn. */
function unmount(root: Root): void {
  flushSync(() => root.render(<></>));
}

// React's commits of the project view and their render time; counted only
// when run.mjs --profile builds the page with React's profiling build.
const renders = { commits: 0, renderMs: 0 };
function counted(_id: string, _phase: string, actualMs: number): void {
  renders.commits += 1;
  renders.renderMs += actualMs;
}
window.renderStats = () => ({ ...renders });

/** Mounts the project view and resolves once its board or list is drawn. */
async function openView(root: Root, tasks: number): Promise<number> {
  const start = performance.now();
  root.render(
    <Profiler id="project-view" onRender={counted}>
      <ProjectView key={start} projectId={BENCH_PROJECT} onProjectsChanged={() => {}} onLeft={() => {}} />
    </Profiler>,
  );
  while (!drawn(tasks)) await nextFrame();
  await nextFrame();
  return performance.now() - start;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function measureOpen(runs: number) {
  const topLevel = Number(params.get('tasks') ?? 2000);
  await seededDatabase({ topLevel, subtasks: 3, membersPerTask: 2, tagsPerTask: 2 });
  const root = createRoot(document.getElementById('scroller')!);
  const open: number[] = [];
  const list: number[] = [];
  await openView(root, topLevel); // warm-up
  for (let i = 0; i < runs; i++) {
    unmount(root);
    await nextFrame();
    const t = performance.now();
    await taskApi.list(BENCH_PROJECT);
    list.push(performance.now() - t);
    open.push(await openView(root, topLevel));
  }
  window.openOnce = async () => {
    unmount(root);
    return openView(root, topLevel);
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
  const root = createRoot(document.getElementById('scroller')!);
  await openView(root, topLevel);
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
    mode === 'list'
      ? topLevel
      : [...document.querySelectorAll('.board-column-count')].reduce(
          (n, el) => n + Number(el.textContent),
          0,
        );
  window.drawnCount = () => document.querySelectorAll(mode === 'list' ? '.task-row' : '.task-card').length;
}

(params.has('drag')
  ? prepareDrag().then(() => (window.benchReady = true))
  : measureOpen(Number(params.get('runs') ?? 5)).then((r) => (window.benchResult = r))
).catch((error: unknown) => {
  window.benchError = String(error instanceof Error ? (error.stack ?? error.message) : error);
});
