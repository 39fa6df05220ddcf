// The bundle updater inside the real host under Xvfb, against the stand-in
// update server: a published bundle is checked and applied through the host
// commands with their events, served at once and after a reload; a host that
// ends before the new bundle confirms itself starts on the built-in bundle
// again, and a confirmed bundle survives the restart.
//
// The host's built-in update endpoint and API base are http://127.0.0.1:3001
// (config/dev.env), so the backend runs there and the suite skips when the
// port is taken. The host verifies bundles with the key compiled in from
// .data/backend (scripts/build.sh), so the temporary backend gets that
// folder's signing key. The page is driven through pageDriver.c.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import {
  chmodSync,
  copyFileSync,
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { Desktop, hostBin, prerequisiteSkip, repoRoot, waitFor } from './lib/desktop.mjs';
import { buildPageDriver, launchDrivenHost as launchHost, portAnswers } from './lib/drivenHost.mjs';
import { startSyncBackend } from '../browser/syncSupport.js';

const run = promisify(execFile);
const BACKEND_PORT = 3001;
const HOST_VERSION = '0.2.1';
const BUNDLE_VERSION = '0.2.2';
const MARKER = `tessel-updater-e2e-${process.pid}`;
const backendBin = process.env.TESSEL_BACKEND_BIN ?? join(repoRoot, 'build/backend/tessel-backend');
const builtUi = join(repoRoot, 'ui/dist');
const signingKeys = join(process.env.TESSEL_DATA_DIR ?? join(repoRoot, '.data/backend'), 'ota');

const skip = prerequisiteSkip(
  (await portAnswers(BACKEND_PORT))
    ? `port ${BACKEND_PORT} is in use: the host's update endpoint is there, stop whatever runs on it`
    : !existsSync(hostBin)
      ? `no host binary at ${hostBin}: build the target tessel`
      : !existsSync(backendBin)
        ? `no backend binary at ${backendBin}: build the target tessel-backend`
        : !existsSync(join(builtUi, 'index.html'))
          ? `${builtUi} is missing: run npm run build`
          : !existsSync(join(signingKeys, 'signing.key'))
            ? `no signing key in ${signingKeys}: scripts/build.sh makes it and builds the host with its public half`
            : false,
);

let desktop;
let backend;
let work;
let dataDir;
let driverLibrary;
let release;

/** A copy of the built UI whose application page carries MARKER, published as BUNDLE_VERSION. */
async function publishMarkedBundle() {
  const bundle = join(work, 'bundle');
  cpSync(builtUi, bundle, { recursive: true });
  const index = join(bundle, 'index.html');
  const page = readFileSync(index, 'utf8');
  assert.match(page, /<\/head>/);
  writeFileSync(index, page.replace('</head>', `<meta name="tessel-marker" content="${MARKER}" />\n</head>`));
  const { stdout } = await run(backendBin, [
    'publish',
    '--data',
    dataDir,
    '--dir',
    bundle,
    '--version',
    BUNDLE_VERSION,
    // A bundle survives a restart only when it names the host's own version.
    '--min-binary',
    HOST_VERSION,
    '--notes',
    '桌面端更新测试',
  ]);
  return JSON.parse(stdout);
}

before(async () => {
  if (skip) return;
  work = mkdtempSync(join(tmpdir(), 'tessel-updater-desktop-'));
  dataDir = join(work, 'backend');
  mkdirSync(join(dataDir, 'ota'), { recursive: true });
  for (const name of ['signing.key', 'signing.pub'])
    copyFileSync(join(signingKeys, name), join(dataDir, 'ota', name));
  chmodSync(join(dataDir, 'ota', 'signing.key'), 0o600);
  driverLibrary = await buildPageDriver(work);
  release = await publishMarkedBundle();
  backend = await startSyncBackend({ port: BACKEND_PORT, dataDir });
  desktop = await new Desktop().start({ trayHost: false });
});

after(async () => {
  await desktop?.stop();
  await backend?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

let launches = 0;

/** The host with the driver loaded, once its page is up. */
async function launchDrivenHost() {
  const { host, call, stop } = await launchHost(desktop, {
    driverLibrary,
    folder: work,
    name: `host${++launches}`,
    callTimeout: 20_000,
  });
  // Every start confirms the running bundle (a no-op for the built-in one);
  // past that line the page is up and the updater has answered it.
  const confirmations = () => host.output.split('[ota] notifyReady ok').length - 1;
  await waitFor('the main page', () => confirmations() >= 1, { timeout: 30_000 });
  return { host, call, stop, confirmations };
}

const pageHasMarker = (call) =>
  call(`return document.documentElement.outerHTML.includes(${JSON.stringify(MARKER)})`);
const servedIndexHasMarker = (call) =>
  call(
    `return (await (await fetch('/index.html', { cache: 'no-store' })).text()).includes(${JSON.stringify(MARKER)})`,
  );
const currentVersion = (call) => call(`return window.__TESSEL__.invoke('hotswap_current_version')`);
const storeFolders = () => {
  const store = join(desktop.home, 'data', 'com.tessel.app', 'updates');
  return existsSync(store) ? readdirSync(store).filter((name) => name.startsWith('seq-')) : [];
};

// Collects both updater events in the page, in order of arrival.
const LISTEN = `
  window.__updaterEvents = [];
  for (const name of ['hotswap://lifecycle', 'hotswap://download-progress'])
    window.__TESSEL__.listen(name, (payload) => window.__updaterEvents.push({ name, payload }));
  return true;`;

async function withHost(run) {
  const driven = await launchDrivenHost();
  try {
    return await run(driven);
  } catch (error) {
    const lines = driven.host.output.split('\n').filter((line) => !line.startsWith('[driver]'));
    throw new Error(
      `${error instanceof Error ? error.message : error}\nthe host said:\n${lines.slice(-40).join('\n')}`,
      { cause: error },
    );
  } finally {
    await driven.stop();
  }
}

const builtIn = { version: null, sequence: 0, binary_version: HOST_VERSION, active: false };

test(
  'check and apply through the host commands; without confirmation the next start serves the built-in bundle',
  { skip },
  async () => {
    const { sequence, bundle_size: size } = release;
    const published = { version: BUNDLE_VERSION, sequence };

    await withHost(async ({ call }) => {
      assert.deepEqual(await currentVersion(call), builtIn);
      assert.equal(await pageHasMarker(call), false);
      await call(LISTEN);

      assert.deepEqual(await call(`return window.__TESSEL__.invoke('hotswap_check')`), {
        available: true,
        ...published,
        notes: '桌面端更新测试',
        mandatory: false,
        bundle_size: size,
      });
      assert.equal(await call(`return window.__TESSEL__.invoke('hotswap_apply')`, 60_000), BUNDLE_VERSION);

      // Events are evaluated in the page after the command may have answered.
      const events = await waitFor(
        'the apply event',
        async () => {
          const seen = await call('return window.__updaterEvents');
          return seen.some((e) => e.payload.event === 'apply') && seen;
        },
        { timeout: 10_000 },
      );
      const lifecycle = events.filter((e) => e.name === 'hotswap://lifecycle').map((e) => e.payload);
      assert.deepEqual(lifecycle, [
        { event: 'check-start' },
        { event: 'check-complete', ...published },
        { event: 'download-start', ...published },
        { event: 'download-complete', ...published },
        { event: 'apply', ...published },
      ]);
      // Progress comes between the start and the end of the download, growing
      // to the announced length.
      const order = events.map((e) => (e.name === 'hotswap://lifecycle' ? e.payload.event : 'progress'));
      const firstProgress = order.indexOf('progress');
      const lastProgress = order.lastIndexOf('progress');
      assert.ok(
        firstProgress > order.indexOf('download-start') && lastProgress < order.indexOf('download-complete'),
        `${order}`,
      );
      const progress = events.filter((e) => e.name === 'hotswap://download-progress').map((e) => e.payload);
      for (let i = 1; i < progress.length; i++)
        assert.ok(progress[i].downloaded > progress[i - 1].downloaded);
      assert.ok(
        progress.every((p) => p.total === size),
        JSON.stringify(progress.slice(0, 3)),
      );
      assert.equal(progress.at(-1).downloaded, size);

      assert.deepEqual(await currentVersion(call), {
        ...published,
        binary_version: HOST_VERSION,
        active: true,
      });
      // The open page stays as it was; new requests get the new files.
      assert.equal(await pageHasMarker(call), false);
      assert.equal(await servedIndexHasMarker(call), true);
      assert.deepEqual(storeFolders(), [`seq-${sequence}`]);
      // Ended before any reload could confirm the bundle.
    });

    await withHost(async ({ call }) => {
      assert.deepEqual(await currentVersion(call), builtIn);
      assert.equal(await pageHasMarker(call), false);
      assert.equal(await servedIndexHasMarker(call), false);
      assert.deepEqual(storeFolders(), []);
    });
  },
);

test('after a reload the new bundle confirms itself and survives the restart', { skip }, async () => {
  const active = {
    version: BUNDLE_VERSION,
    sequence: release.sequence,
    binary_version: HOST_VERSION,
    active: true,
  };

  await withHost(async ({ call, confirmations }) => {
    assert.equal((await call(`return window.__TESSEL__.invoke('hotswap_check')`)).available, true);
    assert.equal(await call(`return window.__TESSEL__.invoke('hotswap_apply')`, 60_000), BUNDLE_VERSION);
    const before = confirmations();
    await call('reload');
    await waitFor('the new bundle confirming itself', () => confirmations() > before, { timeout: 30_000 });
    assert.equal(await pageHasMarker(call), true);
    assert.deepEqual(await currentVersion(call), active);
  });

  await withHost(async ({ call }) => {
    assert.equal(await pageHasMarker(call), true);
    assert.deepEqual(await currentVersion(call), active);
    // Nothing newer than the running bundle is offered.
    assert.equal((await call(`return window.__TESSEL__.invoke('hotswap_check')`)).available, false);
  });
});
