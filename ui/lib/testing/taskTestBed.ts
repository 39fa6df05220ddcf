// A fresh local database with a signed-in user for the task operation tests.
// Seeded rows arrive as the sync stream would bring them: nothing is queued.
import { expect, vi } from 'vitest';
import { setTaskDatabase } from '../db/provider';
import { openTestDatabase, type SqliteTestDatabase } from './sqliteTestDatabase';
import { AppSchema } from '../powersync/schema';
import { FakeStorage } from './fakeStorage';
import { ApiError, type ApiErrorKind } from '../../api/apiError';
import { setCurrentUserId } from '../../api/sessionValues';

export const ME = 'u-me';
export const T0 = '2026-01-01T00:00:00.000Z';
export const ISO_MS = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
export const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

type Row = Record<string, unknown>;

export class TestBed {
  readonly db: SqliteTestDatabase;

  constructor() {
    vi.stubGlobal('localStorage', new FakeStorage());
    setCurrentUserId(ME);
    this.db = openTestDatabase(AppSchema);
    setTaskDatabase(this.db);
  }

  close(): void {
    setTaskDatabase(null);
    this.db.close();
  }

  users(...users: { id: string; name?: string | null; email?: string | null }[]): this {
    this.db.seed('User', users);
    return this;
  }

  project(id: string, fields: Row = {}, memberIds: string[] = [ME]): this {
    this.db.seed('Project', [
      {
        id,
        uuid: id,
        name: `P ${id}`,
        ownerId: ME,
        isPersonal: 0,
        archived: 0,
        createdAt: T0,
        updatedAt: T0,
        ...fields,
      },
    ]);
    this.db.seed(
      'ProjectMember',
      memberIds.map((userId, i) => ({
        id: `${id}-m${i}`,
        projectId: id,
        userId,
        permission: 'member',
        createdAt: T0,
      })),
    );
    return this;
  }

  /** Columns in the given order, sort orders 0, 1, 2 … unless stated. */
  columns(projectId: string, ...columns: ({ id: string } & Row)[]): this {
    this.db.seed(
      'BoardColumn',
      columns.map((column, i) => ({
        projectId,
        name: column.id,
        sortOrder: i,
        retention: 'forever',
        createdAt: T0,
        updatedAt: T0,
        ...column,
      })),
    );
    return this;
  }

  tasks(projectId: string, ...tasks: ({ id: string } & Row)[]): this {
    this.db.seed(
      'Task',
      tasks.map((task) => ({
        uuid: task.id,
        projectId,
        title: `T ${task.id}`,
        description: '',
        status: 'todo',
        creatorId: ME,
        extras: '[]',
        sortOrder: 0,
        archived: 0,
        createdAt: T0,
        updatedAt: T0,
        ...task,
      })),
    );
    return this;
  }

  taskMembers(taskId: string, ...userIds: string[]): this {
    this.db.seed(
      'TaskMember',
      userIds.map((userId) => ({ id: `${taskId}-tm-${userId}`, taskId, userId })),
    );
    return this;
  }

  tags(taskId: string, ...names: string[]): this {
    this.db.seed(
      'TaskTag',
      names.map((name, i) => ({ id: `${taskId}-tag${i}`, taskId, name })),
    );
    return this;
  }

  row(table: string, id: string): Promise<Row | null> {
    return this.db.getOptional<Row>(`SELECT * FROM ${table} WHERE id = ?`, [id]);
  }

  rows(table: string, where = '1 = 1', params: unknown[] = []): Promise<Row[]> {
    return this.db.getAll<Row>(`SELECT * FROM ${table} WHERE ${where} ORDER BY id`, params);
  }

  /** The operation fails with exactly this message and kind and leaves every row and the change queue as they were. */
  async failsWithoutWriting(
    operation: () => Promise<unknown>,
    message: string,
    kind: ApiErrorKind = 'refused',
  ): Promise<void> {
    const before = this.db.dump();
    const error = await operation().then(
      () => undefined,
      (e: unknown) => e,
    );
    expect(error).toBeInstanceOf(ApiError);
    expect({ kind: (error as ApiError).kind, message: (error as Error).message }).toEqual({ kind, message });
    expect(this.db.dump()).toEqual(before);
  }
}
