// Board columns of a project, on the local database.
import { isRetention, isTaskStatus } from '../../lib/task/labels';
import { readColumns, type BoardColumn } from './columns';
import { database, fail, fieldsOf, idText, isPresent, newId, nowStamp, textOf } from './conventions';
import { DEFAULT_RETENTION, MAX_COLUMNS, MAX_NAME } from './limits';

export type { BoardColumn } from './columns';

export interface ColumnUpdateBody {
  name?: string;
  boundStatus?: string | null;
  retention?: string;
}

function checkName(value: unknown): string {
  const name = textOf(value).trim();
  if (name === '') fail('列名不能为空');
  if (name.length > MAX_NAME) fail(`列名不能超过 ${MAX_NAME} 字`);
  return name;
}

async function readColumn(id: unknown): Promise<BoardColumn> {
  const row = await database().getOptional<BoardColumn>('SELECT * FROM BoardColumn WHERE id = ?', [
    idText(id),
  ]);
  return row ?? fail('列不存在');
}

async function list(projectId: string): Promise<{ items: BoardColumn[] }> {
  return { items: await readColumns(database(), idText(projectId)) };
}

async function add(projectId: string, body: { name: string }): Promise<{ item: BoardColumn }> {
  const db = database();
  const project = idText(projectId);
  const name = checkName(body?.name);
  // A column of no project would be stranded: the project must be on the device.
  if (!(await db.getOptional('SELECT id FROM Project WHERE id = ?', [project]))) fail('项目不存在或无权限');
  const columns = await readColumns(db, project);
  if (columns.length >= MAX_COLUMNS) fail(`最多 ${MAX_COLUMNS} 列`);
  if (columns.some((column) => column.name === name)) fail('列名已存在');
  const sortOrder =
    columns.length === 0 ? 0 : Math.max(...columns.map((column) => column.sortOrder ?? 0)) + 1;
  const id = newId();
  const t = nowStamp();
  await db.execute(
    `INSERT INTO BoardColumn (id, uuid, projectId, name, sortOrder, boundStatus, retention, createdAt, updatedAt)
     VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?)`,
    [id, id, project, name, sortOrder, DEFAULT_RETENTION, t, t],
  );
  return { item: await db.get<BoardColumn>('SELECT * FROM BoardColumn WHERE id = ?', [id]) };
}

async function update(id: string, body: ColumnUpdateBody): Promise<{ item: BoardColumn }> {
  const db = database();
  const column = await readColumn(id);
  const given = fieldsOf(body);
  const changes: [column: string, value: unknown][] = [];

  if (isPresent(given, 'name')) {
    const name = checkName(given.name);
    const clash = await db.getOptional(
      'SELECT id FROM BoardColumn WHERE projectId IS ? AND name = ? AND id != ?',
      [column.projectId, name, column.id],
    );
    if (clash) fail('列名已存在');
    changes.push(['name', name]);
  }
  if (isPresent(given, 'boundStatus')) {
    const bound = given.boundStatus === '' ? null : given.boundStatus;
    if (bound !== null && !isTaskStatus(bound)) fail('绑定状态取值非法');
    changes.push(['boundStatus', bound]);
  }
  if (isPresent(given, 'retention')) {
    if (!isRetention(given.retention)) fail('保留选项取值非法');
    changes.push(['retention', given.retention]);
  }

  if (changes.length > 0) {
    // Column names come from the fixed list above; every value is bound.
    await db.execute(
      `UPDATE BoardColumn SET ${changes.map(([name]) => `${name} = ?`).join(', ')}, updatedAt = ? WHERE id = ?`,
      [...changes.map(([, value]) => value), nowStamp(), column.id],
    );
  }
  return { item: await db.get<BoardColumn>('SELECT * FROM BoardColumn WHERE id = ?', [column.id]) };
}

async function remove(id: string, targetId?: string | null): Promise<{ ok: true; toColumnId: string }> {
  const db = database();
  const column = await readColumn(id);
  const columns = await readColumns(db, column.projectId ?? '');
  if (columns.length <= 1) fail('至少保留一列');
  let target: BoardColumn | undefined;
  if (idText(targetId) !== '') {
    target = columns.find((other) => other.id === idText(targetId));
  } else {
    const index = columns.findIndex((other) => other.id === column.id);
    target = columns[index === columns.length - 1 ? index - 1 : index + 1];
  }
  if (!target || target.id === column.id) fail('迁移目标列非法');

  const boundStatus = target.boundStatus || null;
  await db.writeTransaction(async (tx) => {
    await tx.execute(
      'UPDATE Task SET columnId = ?, status = COALESCE(?, status), updatedAt = ? WHERE columnId = ?',
      [target.id, boundStatus, nowStamp(), column.id],
    );
    await tx.execute('DELETE FROM BoardColumn WHERE id = ?', [column.id]);
  });
  return { ok: true, toColumnId: target.id };
}

async function order(projectId: string, ids: readonly string[]): Promise<{ items: BoardColumn[] }> {
  if (!Array.isArray(ids) || ids.length === 0) fail('ids 不能为空');
  const db = database();
  const project = idText(projectId);
  const t = nowStamp();
  await db.writeTransaction(async (tx) => {
    for (const [position, id] of ids.entries()) {
      // Only this project's columns move; an id of another project's column changes nothing.
      await tx.execute('UPDATE BoardColumn SET sortOrder = ?, updatedAt = ? WHERE id = ? AND projectId = ?', [
        position,
        t,
        idText(id),
        project,
      ]);
    }
  });
  return { items: await readColumns(db, project) };
}

export const columnApi = { list, add, update, remove, order };
