// Projects and their members, on the local database.
import { cutText } from '../../lib/task/text';
import type { ProjectRecord } from '../../lib/powersync/schema';
import { api } from '../client';
import { getCurrentUserId } from '../sessionValues';
import { readColumns, type BoardColumn } from './columns';
import {
  currentUser,
  database,
  fieldsOf,
  fail,
  idText,
  isPresent,
  newId,
  nowStamp,
  orNull,
  readJsonList,
  textOf,
} from './conventions';
import {
  DEFAULT_COLUMNS,
  DEFAULT_RETENTION,
  ICON_PREFIX,
  MAX_ICON,
  MAX_NAME,
  MAX_NOTE_CONTENT,
  MAX_NOTE_TITLE,
  MAX_NOTES,
} from './limits';
import { normTaskKinds } from './normTaskKinds';
import { summariesOf, summaryOf, type ProjectSummary } from './projectShape';
import { displayName } from './users';

export type { ProjectSummary } from './projectShape';

/** The backend creates a missing personal project on this read; the sync brings it in after about this long. */
export const PERSONAL_PROJECT_WAIT_MS = 1200;

const NO_PROJECT = '项目不存在或无权限';
const CODE_PATTERN = /^[A-Z0-9]{2,8}$/;

export interface NoteBlock {
  title: string;
  content: string;
}

export interface ProjectMemberEntry {
  userId: string;
  name: string;
  email: string;
  permission: string;
}

export interface ProjectDetail extends ProjectSummary {
  members: ProjectMemberEntry[];
  columns: BoardColumn[];
  notes: NoteBlock[];
}

export interface ProjectCreateBody {
  name: string;
  code?: string | null;
}

export interface ProjectUpdateBody {
  name?: string;
  code?: string | null;
  taskKinds?: unknown[];
  icon?: string | null;
  archived?: boolean;
  notes?: unknown[];
  autoArchive?: string | null;
}

async function readProject(id: unknown): Promise<ProjectRecord> {
  const row = await database().getOptional<ProjectRecord>('SELECT * FROM Project WHERE id = ?', [idText(id)]);
  return row ?? fail(NO_PROJECT);
}

function checkName(value: unknown): string {
  const name = textOf(value).trim();
  if (name === '') fail('项目名称不能为空');
  if (name.length > MAX_NAME) fail(`项目名称不能超过 ${MAX_NAME} 字`);
  return name;
}

async function checkCode(value: unknown, exceptProjectId: string | null): Promise<string> {
  const code = textOf(value).trim().toUpperCase();
  if (!CODE_PATTERN.test(code)) fail('项目编号须为 2~8 位字母数字');
  const taken = await database().getOptional<{ id: string }>(
    'SELECT id FROM Project WHERE code = ? AND (? IS NULL OR id != ?)',
    [code, exceptProjectId, exceptProjectId],
  );
  if (taken) fail(`项目编号 ${code} 已被占用`);
  return code;
}

function readMemberProjects(userId: string): Promise<ProjectRecord[]> {
  return database().getAll<ProjectRecord>(
    `SELECT * FROM Project WHERE id IN (SELECT projectId FROM ProjectMember WHERE userId = ?)
     ORDER BY archived, updatedAt DESC, id`,
    [userId],
  );
}

async function list(): Promise<{ items: ProjectSummary[] }> {
  const user = currentUser();
  let rows = await readMemberProjects(user);
  if (!rows.some((row) => row.isPersonal && row.ownerId === user)) {
    try {
      await api('/projects');
      await new Promise((resolve) => setTimeout(resolve, PERSONAL_PROJECT_WAIT_MS));
      rows = await readMemberProjects(user);
    } catch {
      // Offline or refused: show what the device has.
    }
  }
  return { items: await summariesOf(database(), rows) };
}

async function detail(id: string): Promise<{ item: ProjectDetail }> {
  const db = database();
  const row = await readProject(id);
  const memberRows = await db.getAll<{
    userId: string | null;
    permission: string | null;
    name: string | null;
    email: string | null;
  }>(
    `SELECT m.userId, m.permission, u.name, u.email FROM ProjectMember m LEFT JOIN User u ON u.id = m.userId
     WHERE m.projectId = ? ORDER BY m.createdAt, m.id`,
    [row.id],
  );
  const members = memberRows.map((m) => ({
    userId: m.userId ?? '',
    name: displayName(m.userId ?? '', m.name),
    email: m.email ?? '',
    permission: m.permission || 'member',
  }));
  const columns = await readColumns(db, row.id);
  const { n: taskCount } = await db.get<{ n: number }>('SELECT COUNT(*) AS n FROM Task WHERE projectId = ?', [
    row.id,
  ]);
  return {
    item: {
      ...summaryOf(row, members.length, taskCount),
      members,
      columns,
      notes: readJsonList(row.notes) as NoteBlock[],
    },
  };
}

async function create(body: ProjectCreateBody): Promise<{ item: ProjectSummary }> {
  const user = currentUser();
  const name = checkName(body?.name);
  const code = textOf(body?.code).trim() === '' ? null : await checkCode(body.code, null);

  const db = database();
  const id = newId();
  const t = nowStamp();
  await db.writeTransaction(async (tx) => {
    await tx.execute(
      `INSERT INTO Project (id, uuid, code, name, ownerId, isPersonal, archived, notes, taskKinds, icon, autoArchive,
       createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, 0, 0, '[]', NULL, NULL, NULL, ?, ?)`,
      [id, id, code, name, user, t, t],
    );
    await tx.execute(
      'INSERT INTO ProjectMember (id, uuid, projectId, userId, permission, createdAt) VALUES (?, ?, ?, ?, ?, ?)',
      [newId(), newId(), id, user, 'member', t],
    );
    for (const column of DEFAULT_COLUMNS) {
      await tx.execute(
        `INSERT INTO BoardColumn (id, uuid, projectId, name, sortOrder, boundStatus, retention, createdAt, updatedAt)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
        [newId(), newId(), id, column.name, column.sortOrder, column.boundStatus, DEFAULT_RETENTION, t, t],
      );
    }
  });
  const row = await db.get<ProjectRecord>('SELECT * FROM Project WHERE id = ?', [id]);
  return { item: summaryOf(row, 1, 0) };
}

function checkNotes(value: unknown): string {
  if (!Array.isArray(value)) fail('信息块格式非法');
  const blocks = value.slice(0, MAX_NOTES).map((entry: unknown): NoteBlock => {
    const block = typeof entry === 'object' && entry !== null ? (entry as Record<string, unknown>) : {};
    return {
      title: cutText(textOf(block.title), MAX_NOTE_TITLE),
      content: cutText(textOf(block.content), MAX_NOTE_CONTENT),
    };
  });
  return JSON.stringify(blocks);
}

function checkIcon(value: unknown): string | null {
  if (value === null) return null;
  if (typeof value !== 'string' || !value.startsWith(ICON_PREFIX)) fail('图标格式非法');
  if (value.length > MAX_ICON) fail('图标过大');
  return value;
}

async function update(id: string, body: ProjectUpdateBody): Promise<{ item: ProjectSummary }> {
  const db = database();
  const row = await readProject(id);
  const given = fieldsOf(body);
  const changes: [column: string, value: unknown][] = [];

  if (isPresent(given, 'name')) changes.push(['name', checkName(given.name)]);
  if (isPresent(given, 'code')) changes.push(['code', await checkCode(given.code, row.id)]);
  if (isPresent(given, 'taskKinds')) {
    const kinds = normTaskKinds(given.taskKinds);
    if (!kinds || kinds.length === 0) fail('至少保留一个任务类型');
    changes.push(['taskKinds', JSON.stringify(kinds)]);
  }
  if (isPresent(given, 'icon')) changes.push(['icon', checkIcon(given.icon)]);
  if (isPresent(given, 'archived')) changes.push(['archived', given.archived === true ? 1 : 0]);
  if (isPresent(given, 'notes')) changes.push(['notes', checkNotes(given.notes)]);
  if (isPresent(given, 'autoArchive')) changes.push(['autoArchive', orNull(textOf(given.autoArchive))]);

  if (changes.length > 0) {
    // Column names come from the fixed list above; every value is bound.
    await db.execute(
      `UPDATE Project SET ${changes.map(([column]) => `${column} = ?`).join(', ')}, updatedAt = ? WHERE id = ?`,
      [...changes.map(([, value]) => value), nowStamp(), row.id],
    );
  }
  const fresh = await db.get<ProjectRecord>('SELECT * FROM Project WHERE id = ?', [row.id]);
  const [item] = await summariesOf(db, [fresh]);
  return { item };
}

async function remove(id: string): Promise<{ ok: true }> {
  const row = await readProject(id);
  if (row.isPersonal) fail('个人默认项目不可删除');
  await database().writeTransaction(async (tx) => {
    const tasksOfProject = 'SELECT id FROM Task WHERE projectId = ?';
    await tx.execute(`DELETE FROM TaskMember WHERE taskId IN (${tasksOfProject})`, [row.id]);
    await tx.execute(`DELETE FROM TaskTag WHERE taskId IN (${tasksOfProject})`, [row.id]);
    await tx.execute('DELETE FROM Task WHERE projectId = ?', [row.id]);
    await tx.execute('DELETE FROM BoardColumn WHERE projectId = ?', [row.id]);
    await tx.execute('DELETE FROM ProjectMember WHERE projectId = ?', [row.id]);
    await tx.execute('DELETE FROM Project WHERE id = ?', [row.id]);
  });
  return { ok: true };
}

async function addMember(
  id: string,
  body: { userId?: string | number | null; email?: string | null },
): Promise<{ ok: true; member: { userId: string; name: string } }> {
  const db = database();
  const row = await readProject(id);
  if (row.isPersonal) fail('个人默认项目不可添加成员');
  const userId = idText(body?.userId);
  const user =
    userId !== ''
      ? await db.getOptional<{ id: string; name: string | null }>('SELECT id, name FROM User WHERE id = ?', [
          userId,
        ])
      : await db.getOptional<{ id: string; name: string | null }>(
          'SELECT id, name FROM User WHERE email = ? ORDER BY id',
          [textOf(body?.email).trim()],
        );
  if (!user) fail('用户不存在');
  const existing = await db.getOptional('SELECT id FROM ProjectMember WHERE projectId = ? AND userId = ?', [
    row.id,
    user.id,
  ]);
  if (existing) fail('该用户已是项目成员');
  await db.execute(
    'INSERT INTO ProjectMember (id, uuid, projectId, userId, permission, createdAt) VALUES (?, ?, ?, ?, ?, ?)',
    [newId(), newId(), row.id, user.id, 'member', nowStamp()],
  );
  return { ok: true, member: { userId: user.id, name: displayName(user.id, user.name) } };
}

async function removeMember(id: string, userId: string): Promise<{ ok: true }> {
  const row = await readProject(id);
  if (row.isPersonal) fail('个人默认项目不可移除成员');
  const me = getCurrentUserId();
  const target = idText(userId);
  const removingSelf = me !== '' && target === me;
  if (!removingSelf && (me === '' || row.ownerId !== me)) fail('只能移除自己，或由创建人移除他人');
  await database().execute('DELETE FROM ProjectMember WHERE projectId = ? AND userId = ?', [row.id, target]);
  return { ok: true };
}

export const projectApi = { list, detail, create, update, remove, addMember, removeMember };
