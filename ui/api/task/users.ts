// Names of users and the member sets of projects, read in bulk.
import type { SqlReader } from '../../lib/db/database';
import { IN_ID_ARRAY, idArray } from './conventions';

/** A user's display name: the User row's name, or the id when the row or its name is missing. */
export function displayName(userId: string, name: string | null | undefined): string {
  return name ? name : userId;
}

/** For each project, its members' user ids mapped to their display names. */
export async function readMemberNames(
  db: SqlReader,
  projectIds: Iterable<string>,
): Promise<Map<string, Map<string, string>>> {
  const rows = await db.getAll<{ projectId: string; userId: string; name: string | null }>(
    `SELECT m.projectId, m.userId, u.name FROM ProjectMember m LEFT JOIN User u ON u.id = m.userId
     WHERE m.projectId ${IN_ID_ARRAY}`,
    [idArray(projectIds)],
  );
  const byProject = new Map<string, Map<string, string>>();
  for (const row of rows) {
    const userId = row.userId ?? '';
    let members = byProject.get(row.projectId);
    if (!members) byProject.set(row.projectId, (members = new Map()));
    members.set(userId, displayName(userId, row.name));
  }
  return byProject;
}

/** The user ids of one project's members. */
export async function readMemberSet(db: SqlReader, projectId: string): Promise<Set<string>> {
  const rows = await db.getAll<{ userId: string | null }>(
    'SELECT userId FROM ProjectMember WHERE projectId = ?',
    [projectId],
  );
  return new Set(rows.map((row) => row.userId ?? '').filter((id) => id !== ''));
}

/** Display names of the given users. */
export async function readUserNames(db: SqlReader, userIds: Iterable<string>): Promise<Map<string, string>> {
  const ids = [...new Set(userIds)];
  const rows = await db.getAll<{ id: string; name: string | null }>(
    `SELECT id, name FROM User WHERE id ${IN_ID_ARRAY}`,
    [idArray(ids)],
  );
  const names = new Map(rows.map((row) => [row.id, displayName(row.id, row.name)]));
  for (const id of ids) if (!names.has(id)) names.set(id, id);
  return names;
}
