// Gathers the user's data for the export: the check-in module from the
// backend (habits with every check, checklists with their items) and the
// task projects with all their tasks from the local database. The tasks are
// read on the device, not asked of the backend: the local database also holds
// the changes still waiting to upload, and it is what the task tab shows.
import { api } from '../../api/client';
import { ApiError } from '../../api/apiError';
import { database, currentUser } from '../../api/task/conventions';
import { APP_VERSION } from '../buildConfig';
import { openForSession } from '../powersync/lazySyncStore';
import type { CsvTaskRow } from './tasksCsv';

interface ProjectRow {
  id: string;
  name: string | null;
  isPersonal: number | null;
  archived: number | null;
  createdAt: string | null;
}

interface TaskRow {
  id: string;
  projectId: string | null;
  columnId: string | null;
  parentId: string | null;
  title: string | null;
  description: string | null;
  kind: string | null;
  markDate: string | null;
  status: string | null;
  doneAt: string | null;
  number: number | null;
  archived: number | null;
  archivedAt: string | null;
  createdAt: string | null;
  updatedAt: string | null;
}

interface ColumnRow {
  id: string;
  projectId: string;
  name: string | null;
}

export interface ExportedProject {
  id: string;
  name: string;
  personal: boolean;
  archived: boolean;
  createdAt: string | null;
  columns: Array<{ id: string; name: string }>;
  tasks: Array<Omit<TaskRow, 'projectId' | 'archived'> & { archived: boolean }>;
}

export interface DataExport {
  format: 'tessel-export';
  version: 1;
  exportedAt: string;
  appVersion: string;
  checkin: { habits: unknown[]; checklists: unknown[] };
  projects: ExportedProject[];
}

export const FIRST_SYNC_WAIT_MS = 30_000;
export const NOT_SYNCED_YET = '任务数据尚未同步完成，请稍后再试';

/**
 * A device that has never completed a sync (a fresh sign-in) holds none of
 * the user's projects yet: an export read now would be empty, so it waits for
 * the first sync, and fails rather than save an export without the tasks.
 */
async function firstSyncDone(waitMs: number): Promise<void> {
  const db = await openForSession();
  if (db.currentStatus.hasSynced) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeUp = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, waitMs);
  });
  const stop = new AbortController();
  try {
    await Promise.race([db.waitForFirstSync(stop.signal), timeUp]);
  } finally {
    clearTimeout(timer);
    stop.abort();
  }
  if (!db.currentStatus.hasSynced) throw new ApiError('server', NOT_SYNCED_YET);
}

async function readProjects(waitMs: number): Promise<ExportedProject[]> {
  await firstSyncDone(waitMs);
  const db = database();
  const user = currentUser();
  const projects = await db.getAll<ProjectRow>(
    `SELECT id, name, isPersonal, archived, createdAt FROM Project
     WHERE id IN (SELECT projectId FROM ProjectMember WHERE userId = ?) ORDER BY createdAt, id`,
    [user],
  );
  const ids = projects.map((project) => project.id);
  if (ids.length === 0) return [];
  const marks = ids.map(() => '?').join(',');
  const columns = await db.getAll<ColumnRow>(
    `SELECT id, projectId, name FROM BoardColumn WHERE projectId IN (${marks}) ORDER BY sortOrder, id`,
    ids,
  );
  const tasks = await db.getAll<TaskRow>(
    `SELECT id, projectId, columnId, parentId, title, description, kind, markDate, status, doneAt, number,
            archived, archivedAt, createdAt, updatedAt
     FROM Task WHERE projectId IN (${marks}) ORDER BY projectId, parentId IS NOT NULL, sortOrder, createdAt, id`,
    ids,
  );
  return projects.map((project) => ({
    id: project.id,
    name: project.name ?? '',
    personal: project.isPersonal === 1,
    archived: project.archived === 1,
    createdAt: project.createdAt,
    columns: columns
      .filter((column) => column.projectId === project.id)
      .map((column) => ({ id: column.id, name: column.name ?? '' })),
    tasks: tasks
      .filter((task) => task.projectId === project.id)
      .map(({ projectId: _projectId, archived, ...task }) => ({ ...task, archived: archived === 1 })),
  }));
}

export async function collectExport(
  now = new Date(),
  firstSyncWaitMs = FIRST_SYNC_WAIT_MS,
): Promise<DataExport> {
  const [checkin, projects] = await Promise.all([
    api('/checkin/export') as Promise<{ habits?: unknown[]; checklists?: unknown[] }>,
    readProjects(firstSyncWaitMs),
  ]);
  return {
    format: 'tessel-export',
    version: 1,
    exportedAt: now.toISOString(),
    appVersion: APP_VERSION,
    checkin: { habits: checkin.habits ?? [], checklists: checkin.checklists ?? [] },
    projects,
  };
}

/** The tasks of the export as CSV rows, with the names of their project and column. */
export function taskRowsOf(data: DataExport): CsvTaskRow[] {
  return data.projects.flatMap((project) => {
    const columnNames = new Map(project.columns.map((column) => [column.id, column.name]));
    return project.tasks.map((task) => ({
      project: project.name,
      column: (task.columnId && columnNames.get(task.columnId)) || '',
      number: task.number,
      title: task.title ?? '',
      parentId: task.parentId,
      status: task.status,
      kind: task.kind,
      markDate: task.markDate,
      doneAt: task.doneAt,
      archived: task.archived,
      createdAt: task.createdAt,
      id: task.id,
    }));
  });
}
