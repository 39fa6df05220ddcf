// The project summary, with member and task counts read for all projects at once.
import type { SqlReader } from '../../lib/db/database';
import type { ProjectRecord } from '../../lib/powersync/schema';
import { IN_ID_ARRAY, idArray, readJsonColumn } from './conventions';
import { DEFAULT_TASK_KINDS } from './limits';
import { normTaskKinds } from './normTaskKinds';

export interface ProjectSummary {
  id: string;
  uuid: string | null;
  code: string | null;
  name: string | null;
  ownerId: string;
  isPersonal: boolean;
  archived: boolean;
  createdAt: string | null;
  updatedAt: string | null;
  taskKinds: string[];
  icon: string | null;
  autoArchive: string | null;
  memberCount: number;
  taskCount: number;
}

/** The stored kinds normalised; the default kinds when the value is empty, unparsable or not a list. */
export function taskKindsOf(stored: unknown): string[] {
  return normTaskKinds(readJsonColumn(stored, undefined)) ?? [...DEFAULT_TASK_KINDS];
}

export function summaryOf(row: ProjectRecord, memberCount: number, taskCount: number): ProjectSummary {
  return {
    id: row.id,
    uuid: row.uuid,
    code: row.code || null,
    name: row.name,
    ownerId: row.ownerId ?? '',
    isPersonal: Boolean(row.isPersonal),
    archived: Boolean(row.archived),
    createdAt: row.createdAt,
    updatedAt: row.updatedAt,
    taskKinds: taskKindsOf(row.taskKinds),
    icon: row.icon || null,
    autoArchive: row.autoArchive || null,
    memberCount,
    taskCount,
  };
}

async function countBy(db: SqlReader, table: 'ProjectMember' | 'Task', projectIds: string[]) {
  const rows = await db.getAll<{ projectId: string; n: number }>(
    `SELECT projectId, COUNT(*) AS n FROM ${table} WHERE projectId ${IN_ID_ARRAY} GROUP BY projectId`,
    [idArray(projectIds)],
  );
  return new Map(rows.map((row) => [row.projectId, row.n]));
}

/** Summaries of the rows in their order, with fresh counts. */
export async function summariesOf(db: SqlReader, rows: readonly ProjectRecord[]): Promise<ProjectSummary[]> {
  if (rows.length === 0) return [];
  const ids = rows.map((row) => row.id);
  const members = await countBy(db, 'ProjectMember', ids);
  const tasks = await countBy(db, 'Task', ids);
  return rows.map((row) => summaryOf(row, members.get(row.id) ?? 0, tasks.get(row.id) ?? 0));
}
