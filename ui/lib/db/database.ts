// The slice of the local database that the task operations use. The sync
// store's PowerSync database satisfies it as it is; tests use the SQLite
// stand-in beside this file.

/** Parameters are always bound, never spliced into the SQL text. */
export type SqlParams = readonly unknown[];

export interface SqlReader {
  getAll<T>(sql: string, params?: SqlParams): Promise<T[]>;
  /** The first row, or null. */
  getOptional<T>(sql: string, params?: SqlParams): Promise<T | null>;
  /** The first row; rejects when there is none. */
  get<T>(sql: string, params?: SqlParams): Promise<T>;
}

export interface SqlExecutor extends SqlReader {
  execute(sql: string, params?: SqlParams): Promise<unknown>;
}

export interface TaskDatabase extends SqlExecutor {
  /** Runs the work atomically: when it rejects, nothing of it remains. */
  writeTransaction<T>(work: (tx: SqlExecutor) => Promise<T>): Promise<T>;
}
