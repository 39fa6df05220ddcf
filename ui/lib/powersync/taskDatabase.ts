// The task data layer's view of the local database: every call waits for the
// database to open, so the layer can be handed it before anything is opened
// (and the dock page, which never calls it, never opens it).
import type { SqlExecutor, SqlParams, TaskDatabase } from '../db/database';
import { markPendingUploads } from './syncMarks';

/** The calls of the sync client's database and transactions that the task layer uses. */
interface Queries {
  getAll<T>(sql: string, params?: unknown[]): Promise<T[]>;
  getOptional<T>(sql: string, params?: unknown[]): Promise<T | null>;
  get<T>(sql: string, params?: unknown[]): Promise<T>;
  execute(sql: string, params?: unknown[]): Promise<unknown>;
}

export interface TransactionalQueries extends Queries {
  writeTransaction<T>(work: (tx: Queries) => Promise<T>): Promise<T>;
}

const list = (params?: SqlParams) => (params ? [...params] : []);

function executor(queries: Queries): SqlExecutor {
  return {
    getAll: (sql, params) => queries.getAll(sql, list(params)),
    getOptional: (sql, params) => queries.getOptional(sql, list(params)),
    get: (sql, params) => queries.get(sql, list(params)),
    execute: (sql, params) => queries.execute(sql, list(params)),
  };
}

export function lazyTaskDatabase(open: () => Promise<TransactionalQueries>): TaskDatabase {
  return {
    getAll: async (sql, params) => (await open()).getAll(sql, list(params)),
    getOptional: async (sql, params) => (await open()).getOptional(sql, list(params)),
    get: async (sql, params) => (await open()).get(sql, list(params)),
    // Marked before the write, so a crash right after it still finds the mark.
    execute: async (sql, params) => {
      const db = await open();
      markPendingUploads();
      return db.execute(sql, list(params));
    },
    writeTransaction: async (work) => {
      const db = await open();
      markPendingUploads();
      return db.writeTransaction((tx) => work(executor(tx)));
    },
  };
}
