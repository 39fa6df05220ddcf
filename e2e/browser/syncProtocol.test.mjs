// The stand-in sync service against the web client's real sync core (in
// Node, no browser): checksums the core validates, diffs while connected,
// resuming, and the write-checkpoint rule that holds server state back until
// the device's own upload is covered.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { CoreClient } from './syncCore.js';
import { apiCall, apiSignIn, startSyncBackend, taskRow, waitFor } from './syncSupport.js';

/** @type {Awaited<ReturnType<typeof startSyncBackend>>} */
let backend;
let token = '';
let project = '';
let column = '';

before(async () => {
  backend = await startSyncBackend();
  ({ token } = await apiSignIn(backend.origin));
  const { items } = await apiCall(backend.origin, token, '/projects');
  project = items[0].id;
});

after(async () => {
  await backend?.stop();
});

async function credentials() {
  const answer = await apiCall(backend.origin, token, '/powersync/token', {});
  return { endpoint: answer.endpoint, token: answer.token };
}

const upload = (ops) => apiCall(backend.origin, token, '/powersync/upload', { ops });
const put = (table, id, data) => ({ id: '0', table, op: 'PUT', uuid: id, data: { id, ...data } });
const remove = (table, id) => ({ id: '0', table, op: 'DELETE', uuid: id, data: {} });

async function connected(core) {
  const { endpoint, token: syncToken } = await credentials();
  const stream = core.connect(endpoint, syncToken);
  const before = core.completedSyncs;
  await waitFor('a completed sync', () => core.completedSyncs > before);
  return { stream, endpoint, syncToken };
}

describe('sync protocol', () => {
  it('a first sync passes the core checksum checks and fills the typed tables', async () => {
    const core = await CoreClient.open();
    const { stream } = await connected(core);
    try {
      assert.deepEqual(core.warnings(), []);
      const projects = await core.query('SELECT id, isPersonal, archived, code FROM Project');
      assert.deepEqual(
        projects.map(({ id, isPersonal, archived }) => ({ id, isPersonal, archived })),
        [{ id: project, isPersonal: 1, archived: 0 }],
      );
      assert.match(projects[0].code, /^[A-Z0-9]{2,8}$/);
      const columns = await core.query(
        'SELECT name, sortOrder, boundStatus FROM BoardColumn WHERE projectId = ? ORDER BY sortOrder',
        [project],
      );
      assert.deepEqual(columns, [
        { name: 'Plan', sortOrder: 0, boundStatus: 'todo' },
        { name: 'Doing', sortOrder: 1, boundStatus: 'doing' },
        { name: 'Action', sortOrder: 2, boundStatus: null },
        { name: 'Done', sortOrder: 3, boundStatus: 'done' },
      ]);
      column = (await core.query('SELECT id FROM BoardColumn WHERE sortOrder = 0'))[0].id;
      assert.equal((await core.query('SELECT COUNT(*) AS n FROM User'))[0].n, 1);
      assert.equal(core.lastRequest.buckets.length, 0);
    } finally {
      await stream.stop();
    }
  });

  it('changes from another device arrive while connected, deletions too', async () => {
    const core = await CoreClient.open();
    const { stream } = await connected(core);
    try {
      await upload([put('Task', 'remote-1', taskRow(project, column, 'from elsewhere'))]);
      const [task] = await waitFor('the task', async () => {
        const rows = await core.query('SELECT title, number FROM Task WHERE id = ?', ['remote-1']);
        return rows.length ? rows : null;
      });
      assert.deepEqual(task, { title: 'from elsewhere', number: 1 });
      await upload([remove('Task', 'remote-1')]);
      await waitFor('the deletion', async () => (await core.query('SELECT id FROM Task')).length === 0);
      assert.deepEqual(core.warnings(), []);
      assert.ok(core.lines.some((line) => 'checkpoint_diff' in line));
    } finally {
      await stream.stop();
    }
  });

  it('a reconnect resumes after the last op, and a new device gets the compacted history', async () => {
    const core = await CoreClient.open();
    const first = await connected(core);
    await first.stream.stop();
    const linesBefore = core.lines.length;
    for (const title of ['v1', 'v2', 'v3'])
      await upload([put('Task', 'edited', taskRow(project, column, title))]);

    const second = await connected(core);
    try {
      const [bucket] = core.lastRequest.buckets;
      assert.match(bucket.after, /^[1-9][0-9]*$/);
      const ops = core.lines.slice(linesBefore).flatMap((line) => line.data?.data ?? []);
      // The two superseded versions arrive folded into one MOVE.
      assert.deepEqual(
        ops.map((op) => op.op),
        ['MOVE', 'PUT'],
      );
      assert.deepEqual(await core.query('SELECT title FROM Task WHERE id = ?', ['edited']), [
        { title: 'v3' },
      ]);
      assert.deepEqual(core.warnings(), []);
    } finally {
      await second.stream.stop();
    }

    const fresh = await CoreClient.open();
    const third = await connected(fresh);
    await third.stream.stop();
    assert.deepEqual(fresh.warnings(), []);
    assert.deepEqual(await fresh.query('SELECT title FROM Task WHERE id = ?', ['edited']), [{ title: 'v3' }]);
    await upload([remove('Task', 'edited')]);
  });

  it('server state waits for the write checkpoint that covers the device’s own upload', async () => {
    const core = await CoreClient.open();
    const { stream, endpoint, syncToken } = await connected(core);
    try {
      await core.query('INSERT INTO Task (id, projectId, columnId, title, status) VALUES (?, ?, ?, ?, ?)', [
        'local-1',
        project,
        column,
        'made offline',
        'todo',
      ]);
      const [row] = await core.query('SELECT * FROM Task WHERE id = ?', ['local-1']);
      const completed = core.completedSyncs;
      const diffs = core.lines.length;
      await upload([put('Task', 'local-1', row)]);
      await core.completeQueue();
      // The service's version (with its number) streams in, but the core
      // keeps the local row until its write checkpoint arrives.
      await waitFor('the diff of the upload', () =>
        core.lines.slice(diffs).some((l) => 'checkpoint_complete' in l),
      );
      assert.deepEqual(await core.query('SELECT number FROM Task WHERE id = ?', ['local-1']), [
        { number: null },
      ]);
      assert.equal(core.completedSyncs, completed);

      const checkpoint = await core.afterUpload(endpoint, syncToken);
      // Earlier tests used numbers 1 and 2 of this project.
      await waitFor('the number', async () => {
        const [task] = await core.query('SELECT number FROM Task WHERE id = ?', ['local-1']);
        return task?.number === 3;
      });
      const last = core.lines.filter((l) => 'checkpoint_diff' in l).at(-1);
      assert.equal(last.checkpoint_diff.write_checkpoint, checkpoint);
      assert.deepEqual(core.warnings(), []);
    } finally {
      await stream.stop();
    }
  });

  it('a task edited 1,000 times costs a new device one PUT and a folded MOVE, and the checksums hold', async () => {
    const edits = Array.from({ length: 1000 }, (_, i) =>
      put('Task', 'busy', taskRow(project, column, `edit ${i}`)),
    );
    for (let first = 0; first < edits.length; first += 500) await upload(edits.slice(first, first + 500));

    const fresh = await CoreClient.open();
    const { stream } = await connected(fresh);
    await stream.stop();
    const ops = fresh.lines.flatMap((line) => line.data?.data ?? []);
    assert.equal(ops.filter((op) => op.object_id === 'busy').length, 1);
    // One MOVE per page of up to 1,000 operations at most.
    assert.ok(
      ops.filter((op) => op.op === 'MOVE').length <= Math.ceil(ops.length / 1000) + 1,
      `${ops.length} ops`,
    );
    assert.ok(ops.length < 100, `${ops.length} ops`);
    assert.deepEqual(fresh.warnings(), []);
    assert.deepEqual(await fresh.query('SELECT title FROM Task WHERE id = ?', ['busy']), [
      { title: 'edit 999' },
    ]);
    await upload([remove('Task', 'busy')]);
  });
});
