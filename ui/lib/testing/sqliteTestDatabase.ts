// A PowerSync-shaped database on better-sqlite3 for tests and benchmarks.
// Like the PowerSync client it stores each table's rows as JSON in
// ps_data__<table>, offers the table as a view that casts every column to its
// declared type, indexes the same expressions, and queues every insert, update
// and delete made through the views in ps_crud (PUT with the inserted columns,
// PATCH with the changed ones, DELETE). Calls outside a transaction wait for a
// running write transaction, as they do behind PowerSync's lock.
import BetterSqlite3 from 'better-sqlite3';
import type { Schema } from '@powersync/common';
import type { SqlExecutor, SqlParams, TaskDatabase } from '../db/database';

export type CrudOp = 'PUT' | 'PATCH' | 'DELETE';

/** One queued local change, named as the PowerSync client names it. */
export interface CrudEntry {
  clientId: number;
  transactionId: number;
  op: CrudOp;
  table: string;
  id: string;
  opData?: Record<string, unknown>;
}

export interface CrudBatch {
  crud: CrudEntry[];
  complete(): Promise<void>;
}

interface TableShape {
  name: string;
  columns: { name: string; type: string }[];
  indexes: { name: string; columns: { name: string; ascending?: boolean }[] }[];
}

export interface ExecuteResult {
  rowsAffected: number;
  array: Record<string, unknown>[];
}

// Whole numbers bind as integers, as they do in the browser's SQLite binding.
const bindable = (params: SqlParams) =>
  params.map((value) => (typeof value === 'number' && Number.isSafeInteger(value) ? BigInt(value) : value));

const quote = (name: string) => `"${name.replace(/"/g, '""')}"`;
const dataTable = (table: string) => `ps_data__${table}`;
const sqlType = (type: string) => (type === 'INTEGER' || type === 'REAL' ? type : 'TEXT');

function columnExpr(column: { name: string; type: string }): string {
  return `CAST(json_extract(data, '$.${column.name}') AS ${sqlType(column.type)})`;
}

/** The columns whose values differ between two JSON objects, as JSON. */
function crudDiff(oldJson: unknown, newJson: unknown): string {
  const before = JSON.parse(String(oldJson)) as Record<string, unknown>;
  const after = JSON.parse(String(newJson)) as Record<string, unknown>;
  const changed: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(after)) {
    if (JSON.stringify(value) !== JSON.stringify(before[key] ?? null)) changed[key] = value;
  }
  return JSON.stringify(changed);
}

function tableDdl(table: TableShape): string {
  const columns = table.columns;
  const view = quote(table.name);
  const data = quote(dataTable(table.name));
  const jsonOf = (row: 'NEW' | 'OLD') =>
    `json_object(${columns.map((c) => `'${c.name}', ${row}.${quote(c.name)}`).join(', ')})`;
  const crud = (op: CrudOp, id: string, payload: string | null) =>
    `INSERT INTO ps_crud(data, tx_id) VALUES (json_object('op', '${op}', 'type', '${table.name}', 'id', ${id}` +
    (payload ? `, 'data', json(${payload})` : '') +
    `), ps_tx_id());`;
  const indexes = table.indexes.map(
    (index) =>
      `CREATE INDEX ${quote(`${dataTable(table.name)}__${index.name}`)} ON ${data}(` +
      index.columns
        .map((ic) => {
          const column = columns.find((c) => c.name === ic.name) ?? { name: ic.name, type: 'TEXT' };
          return `${columnExpr(column)}${ic.ascending === false ? ' DESC' : ''}`;
        })
        .join(', ') +
      ');',
  );
  return [
    `CREATE TABLE ${data} (id TEXT PRIMARY KEY NOT NULL, data TEXT);`,
    `CREATE VIEW ${view} (id, ${columns.map((c) => quote(c.name)).join(', ')}) AS SELECT id, ` +
      `${columns.map(columnExpr).join(', ')} FROM ${data};`,
    ...indexes,
    `CREATE TRIGGER ${quote(`ps_insert_${table.name}`)} INSTEAD OF INSERT ON ${view} FOR EACH ROW BEGIN
       SELECT CASE WHEN NEW.id IS NULL THEN RAISE(FAIL, 'id is required')
         WHEN typeof(NEW.id) != 'text' THEN RAISE(FAIL, 'id should be text') END;
       INSERT INTO ${data}(id, data) VALUES (NEW.id, ${jsonOf('NEW')});
       ${crud('PUT', 'NEW.id', `ps_crud_diff('{}', ${jsonOf('NEW')})`)}
     END;`,
    `CREATE TRIGGER ${quote(`ps_update_${table.name}`)} INSTEAD OF UPDATE ON ${view} FOR EACH ROW BEGIN
       SELECT CASE WHEN OLD.id != NEW.id THEN RAISE(FAIL, 'Cannot update id') END;
       UPDATE ${data} SET data = ${jsonOf('NEW')} WHERE id = NEW.id;
       ${crud('PATCH', 'NEW.id', `ps_crud_diff(${jsonOf('OLD')}, ${jsonOf('NEW')})`)}
     END;`,
    `CREATE TRIGGER ${quote(`ps_delete_${table.name}`)} INSTEAD OF DELETE ON ${view} FOR EACH ROW BEGIN
       DELETE FROM ${data} WHERE id = OLD.id;
       ${crud('DELETE', 'OLD.id', null)}
     END;`,
  ].join('\n');
}

/** A promise chain that runs one holder at a time. */
class Lock {
  private tail: Promise<void> = Promise.resolve();

  async run<T>(work: () => Promise<T>): Promise<T> {
    const previous = this.tail;
    let release!: () => void;
    this.tail = new Promise<void>((resolve) => (release = resolve));
    await previous;
    try {
      return await work();
    } finally {
      release();
    }
  }
}

export class SqliteTestDatabase implements TaskDatabase {
  readonly raw: BetterSqlite3.Database;
  private readonly tables: TableShape[];
  private readonly statements = new Map<string, BetterSqlite3.Statement>();
  private readonly lock = new Lock();
  private txId = 0;
  private failure: ((sql: string, params: SqlParams) => boolean) | null = null;
  /** Every statement run, in order; tests read it to count queries. */
  readonly statementLog: string[] = [];

  constructor(schema: Schema, file = ':memory:') {
    this.raw = new BetterSqlite3(file);
    this.raw.function('ps_crud_diff', crudDiff);
    this.raw.function('ps_tx_id', () => this.txId);
    this.raw.exec('CREATE TABLE ps_crud (id INTEGER PRIMARY KEY AUTOINCREMENT, data TEXT, tx_id INTEGER);');
    this.tables = (schema.toJSON() as { tables: TableShape[] }).tables;
    for (const table of this.tables) this.raw.exec(tableDdl(table));
  }

  close(): void {
    this.raw.close();
  }

  /** Makes every later statement that matches fail, until called with null. */
  injectFailure(match: ((sql: string, params: SqlParams) => boolean) | null): void {
    this.failure = match;
  }

  getAll<T>(sql: string, params: SqlParams = []): Promise<T[]> {
    return this.lock.run(async () => this.all<T>(sql, params));
  }

  getOptional<T>(sql: string, params: SqlParams = []): Promise<T | null> {
    return this.lock.run(async () => this.all<T>(sql, params)[0] ?? null);
  }

  get<T>(sql: string, params: SqlParams = []): Promise<T> {
    return this.lock.run(async () => this.first<T>(sql, params));
  }

  execute(sql: string, params: SqlParams = []): Promise<ExecuteResult> {
    return this.lock.run(async () => {
      this.txId++;
      return this.run(sql, params);
    });
  }

  writeTransaction<T>(work: (tx: SqlExecutor) => Promise<T>): Promise<T> {
    return this.lock.run(async () => {
      this.txId++;
      let open = true;
      const guard = () => {
        if (!open) throw new Error('transaction already ended');
      };
      const tx: SqlExecutor = {
        getAll: async <R>(sql: string, params: SqlParams = []) => (guard(), this.all<R>(sql, params)),
        getOptional: async <R>(sql: string, params: SqlParams = []) => (
          guard(),
          this.all<R>(sql, params)[0] ?? null
        ),
        get: async <R>(sql: string, params: SqlParams = []) => (guard(), this.first<R>(sql, params)),
        execute: async (sql: string, params: SqlParams = []) => (guard(), this.run(sql, params)),
      };
      this.raw.exec('BEGIN IMMEDIATE');
      try {
        const result = await work(tx);
        this.raw.exec('COMMIT');
        return result;
      } catch (error) {
        this.raw.exec('ROLLBACK');
        throw error;
      } finally {
        open = false;
      }
    });
  }

  /** Puts rows in place as the sync stream does: no queued change. */
  seed(table: string, rows: readonly Record<string, unknown>[]): void {
    const shape = this.tables.find((t) => t.name === table);
    if (!shape) throw new Error(`no table ${table}`);
    const insert = this.raw.prepare(
      `INSERT OR REPLACE INTO ${quote(dataTable(table))}(id, data) VALUES (?, ?)`,
    );
    this.raw.transaction(() => {
      for (const row of rows) {
        const data: Record<string, unknown> = {};
        for (const column of shape.columns) data[column.name] = row[column.name] ?? null;
        insert.run(String(row.id), JSON.stringify(data));
      }
    })();
  }

  /** The queued changes, oldest first. */
  changeQueue(): CrudEntry[] {
    const rows = this.raw.prepare('SELECT id, data, tx_id FROM ps_crud ORDER BY id').all() as {
      id: number;
      data: string;
      tx_id: number;
    }[];
    return rows.map((row) => {
      const entry = JSON.parse(row.data) as {
        op: CrudOp;
        type: string;
        id: string;
        data?: Record<string, unknown>;
      };
      return {
        clientId: row.id,
        transactionId: row.tx_id,
        op: entry.op,
        table: entry.type,
        id: entry.id,
        ...(entry.data !== undefined ? { opData: entry.data } : {}),
      };
    });
  }

  /** The oldest queued changes, at most `limit`, or null when none are queued. */
  async getCrudBatch(limit = 100): Promise<CrudBatch | null> {
    const crud = this.changeQueue().slice(0, limit);
    if (crud.length === 0) return null;
    const last = crud[crud.length - 1].clientId;
    return {
      crud,
      complete: async () => {
        this.raw.prepare('DELETE FROM ps_crud WHERE id <= ?').run(last);
      },
    };
  }

  /** Every stored row of every table and the change queue, for before/after comparisons. */
  dump(): Record<string, unknown[]> {
    const out: Record<string, unknown[]> = {};
    for (const table of this.tables) {
      out[table.name] = this.raw.prepare(`SELECT * FROM ${quote(table.name)} ORDER BY id`).all();
    }
    out.ps_crud = this.raw.prepare('SELECT * FROM ps_crud ORDER BY id').all();
    return out;
  }

  private statement(sql: string, params: SqlParams): BetterSqlite3.Statement {
    this.statementLog.push(sql);
    if (this.failure?.(sql, params)) throw new Error('injected failure');
    let statement = this.statements.get(sql);
    if (!statement) {
      statement = this.raw.prepare(sql);
      this.statements.set(sql, statement);
    }
    return statement;
  }

  private all<T>(sql: string, params: SqlParams): T[] {
    const statement = this.statement(sql, params);
    return (
      statement.reader ? statement.all(...bindable(params)) : (statement.run(...bindable(params)), [])
    ) as T[];
  }

  private first<T>(sql: string, params: SqlParams): T {
    const rows = this.all<T>(sql, params);
    if (rows.length === 0) throw new Error('Result set is empty');
    return rows[0];
  }

  private run(sql: string, params: SqlParams): ExecuteResult {
    const statement = this.statement(sql, params);
    if (statement.reader) {
      const array = statement.all(...bindable(params)) as Record<string, unknown>[];
      return { rowsAffected: 0, array };
    }
    const info = statement.run(...bindable(params));
    return { rowsAffected: info.changes, array: [] };
  }
}

export function openTestDatabase(schema: Schema, file?: string): SqliteTestDatabase {
  return new SqliteTestDatabase(schema, file);
}
