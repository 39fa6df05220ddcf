// The web client's sync core in Node: the SQLite build inside
// @journeyapps/wa-sqlite carries it, and `powersync_control` drives it, as the
// web client does. A CoreClient holds one in-memory database with the app's
// schema and can run one stream against the backend, feeding it every line.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import ts from 'typescript';
import { REPO } from './harness.js';

const require = createRequire(import.meta.url);
const WA_SQLITE = path.dirname(require.resolve('@journeyapps/wa-sqlite/package.json'));
const SQLITE_ROW = 100;
export const MAX_OP_ID = '9223372036854775807';

/** The UI's AppSchema as the core takes it, compiled from ui/lib/powersync/schema.ts. */
export async function appSchemaJson() {
  const source = readFileSync(path.join(REPO, 'ui/lib/powersync/schema.ts'), 'utf8');
  const common = pathToFileURL(require.resolve('@powersync/common')).href;
  const code = ts
    .transpileModule(source, {
      compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
    })
    .outputText.replace(/from ['"]@powersync\/common['"]/, `from ${JSON.stringify(common)}`);
  const module = await import(`data:text/javascript,${encodeURIComponent(code)}`);
  return JSON.stringify(module.AppSchema.toJSON());
}

let loaded;
async function loadSqlite() {
  loaded ??= (async () => {
    const { default: factory } = await import(pathToFileURL(path.join(WA_SQLITE, 'dist/wa-sqlite.mjs')).href);
    const api = await import(pathToFileURL(path.join(WA_SQLITE, 'src/sqlite-api.js')).href);
    const { MemoryVFS } = await import(pathToFileURL(path.join(WA_SQLITE, 'src/examples/MemoryVFS.js')).href);
    return { factory, api, MemoryVFS, schema: await appSchemaJson() };
  })();
  return loaded;
}

export class CoreClient {
  /** Every instruction the core gave, in order. */
  instructions = [];
  /** Every line fed to the core, parsed. */
  lines = [];
  completedSyncs = 0;
  /** @type {any} The body of the last stream request the core asked for. */
  lastRequest = null;
  #queue = Promise.resolve();

  static async open() {
    const { factory, api, MemoryVFS, schema } = await loadSqlite();
    // Each client gets its own module instance, so clients share nothing.
    const module = await factory({ wasmBinary: readFileSync(path.join(WA_SQLITE, 'dist/wa-sqlite.wasm')) });
    const sqlite3 = api.Factory(module);
    sqlite3.vfs_register(await MemoryVFS.create(`mem-${Math.random()}`, module), true);
    module.ccall('powersync_init_static', 'int', []);
    const client = new CoreClient(sqlite3, await sqlite3.open_v2('tessel-powersync.db', 6));
    await client.transaction(async () => {
      await client.#run('SELECT powersync_init()');
      await client.#run('SELECT powersync_replace_schema(?)', [schema]);
    });
    return client;
  }

  constructor(sqlite3, db) {
    this.sqlite3 = sqlite3;
    this.db = db;
  }

  async #run(sql, params = []) {
    const rows = [];
    for await (const statement of this.sqlite3.statements(this.db, sql)) {
      if (params.length) this.sqlite3.bind_collection(statement, params);
      const columns = this.sqlite3.column_names(statement);
      while ((await this.sqlite3.step(statement)) === SQLITE_ROW) {
        const values = this.sqlite3.row(statement);
        rows.push(Object.fromEntries(columns.map((name, i) => [name, values[i]])));
      }
      if (params.length) break;
    }
    return rows;
  }

  /** Runs `work` alone and inside one transaction, as the web client's write lock does. */
  transaction(work) {
    const next = this.#queue.then(async () => {
      await this.#run('BEGIN');
      try {
        const result = await work();
        await this.#run('COMMIT');
        return result;
      } catch (error) {
        await this.#run('ROLLBACK');
        throw error;
      }
    });
    this.#queue = next.catch(() => {});
    return next;
  }

  query(sql, params = []) {
    return this.transaction(() => this.#run(sql, params));
  }

  /**
   * @param {string} op
   * @param {string | null} [payload]
   */
  async control(op, payload = null) {
    const [row] = await this.transaction(() =>
      this.#run('SELECT CAST(powersync_control(?, ?) AS TEXT) AS r', [op, payload]),
    );
    const instructions = JSON.parse(row.r);
    for (const instruction of instructions) {
      this.instructions.push(instruction);
      if ('DidCompleteSync' in instruction) this.completedSyncs++;
    }
    return instructions;
  }

  /** Log lines the core raised as warnings (a failed checksum, a protocol error). */
  warnings() {
    return this.instructions
      .filter((i) => 'LogLine' in i && i.LogLine.severity !== 'DEBUG' && i.LogLine.severity !== 'INFO')
      .map((i) => i.LogLine.line);
  }

  /**
   * Opens one stream as the web client would and feeds it to the core until
   * `stop()`, the end of the stream, or the core closing it.
   * @param {string} endpoint
   * @param {string} token
   */
  connect(endpoint, token) {
    const abort = new AbortController();
    const done = (async () => {
      const start = await this.control(
        'start',
        JSON.stringify({
          parameters: {},
          app_metadata: {},
          include_defaults: true,
          checkpoint_mode: 'legacy',
        }),
      );
      const establish = start.find((i) => 'EstablishSyncStream' in i);
      if (!establish) throw new Error(`the core did not ask for a stream: ${JSON.stringify(start)}`);
      this.lastRequest = establish.EstablishSyncStream.request;
      try {
        const response = await fetch(`${endpoint}/sync/stream`, {
          method: 'POST',
          headers: { authorization: `Token ${token}`, 'content-type': 'application/json' },
          body: JSON.stringify(this.lastRequest),
          signal: abort.signal,
        });
        if (!response.ok || !response.body)
          throw new Error(`stream answered ${response.status}: ${await response.text()}`);
        await this.control('connection', 'established');
        const decoder = new TextDecoder();
        let pending = '';
        const reader = response.body.getReader();
        for (let read = await reader.read(); !read.done; read = await reader.read()) {
          const chunk = read.value;
          pending += decoder.decode(chunk, { stream: true });
          let end;
          while ((end = pending.indexOf('\n')) >= 0) {
            const line = pending.slice(0, end).trim();
            pending = pending.slice(end + 1);
            if (!line) continue;
            this.lines.push(JSON.parse(line));
            const answer = await this.control('line_text', line);
            if (answer.some((i) => 'CloseSyncStream' in i)) return;
          }
        }
      } catch (error) {
        if (!abort.signal.aborted) throw error;
      } finally {
        await this.control('stop');
      }
    })();
    return {
      done,
      stop: async () => {
        abort.abort();
        await done.catch(() => {});
      },
    };
  }

  /**
   * After an upload that emptied the local queue: what the web client does
   * next (ask for a write checkpoint, make it the target, tell the core).
   * @param {string} endpoint
   * @param {string} token
   */
  async afterUpload(endpoint, token) {
    const [{ client_id: clientId }] = await this.query('SELECT powersync_client_id() AS client_id');
    const response = await fetch(`${endpoint}/write-checkpoint2.json?client_id=${clientId}`, {
      headers: { authorization: `Token ${token}`, 'content-type': 'application/json' },
    });
    const checkpoint = (await response.json()).data.write_checkpoint;
    await this.transaction(() =>
      this.#run('SELECT powersync_control(?, ?)', ['target_checkpoint_request_id', checkpoint]),
    );
    await this.control('completed_upload');
    return checkpoint;
  }

  /** Removes the queued changes up to `lastId`, as completing a batch does. */
  async completeQueue() {
    await this.transaction(async () => {
      await this.#run('DELETE FROM ps_crud');
      await this.#run('SELECT powersync_control(?, ?)', ['target_checkpoint_request_id', MAX_OP_ID]);
    });
  }
}
