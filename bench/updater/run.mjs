// A UI bundle update of about 50 MB from loopback through the host's updater
// code (check, download, verify, unpack, activate), against curl + minisign
// -V + tar xzf on the same archive from the same server, in one run.
//
//   node bench/updater/run.mjs [--runs 5] [--mb 50] [--build-dir build]
//
// Builds tessel_updater_bench and tessel-backend in the build folder (an
// already configured CMake folder; scripts/build.sh makes `build`). The
// bundle is made of random files (incompressible) and generated script text
// (compressible) so that its .tar.gz is about `mb` MB; a temporary backend
// with its own signing key publishes it. Per run, alternating which goes
// first, each side starts from nothing:
//   tessel:     the bench executable on an empty store: the updater's check
//               and apply (wall time of the process);
//   reference:  curl the check, curl the archive to a file, minisign -V it
//               against the manifest's signature, tar xzf it into a folder.
// One warm-up round is left out. Prints the medians and the ratio
// tessel / reference (target ≤ 1.1).
import { execFile, spawnSync } from 'node:child_process';
import { randomBytes, randomInt } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { startSyncBackend } from '../../e2e/browser/syncSupport.js';

const run = promisify(execFile);
const REPO = resolve(new URL('../..', import.meta.url).pathname);

const option = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? process.argv[index + 1] : fallback;
};
const runs = Number(option('runs', 5)) || 5;
const targetMb = Number(option('mb', 50)) || 50;
const buildDir = resolve(REPO, option('build-dir', 'build'));
const HOST_VERSION = '0.2.1';
const MiB = 1024 * 1024;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;

function buildTargets() {
  const built = spawnSync(
    'cmake',
    ['--build', buildDir, '-j', '2', '--target', 'tessel_updater_bench', 'tessel-backend'],
    {
      stdio: ['ignore', 'ignore', 'inherit'],
    },
  );
  if (built.status !== 0) throw new Error(`building the bench targets in ${buildDir} failed`);
  return {
    bench: join(buildDir, 'host/updater/tessel_updater_bench'),
    backend: join(buildDir, 'backend/tessel-backend'),
  };
}

const WORDS = [
  'const',
  'function',
  'return',
  'await',
  'render',
  'props',
  'state',
  'value',
  'index',
  'length',
  'tessel',
  'task',
  'habit',
  'column',
  'project',
  'update',
  'bundle',
  'sequence',
  'window',
  'document',
];

/** Script-like text: repetitive words with random numbers, gzip shrinks it about fourfold. */
function scriptText(bytes) {
  const parts = [];
  let size = 0;
  while (size < bytes) {
    const line = `${WORDS[randomInt(WORDS.length)]} ${WORDS[randomInt(WORDS.length)]}_${randomInt(100000)} = ${WORDS[randomInt(WORDS.length)]}(${randomInt(1000)}, "${WORDS[randomInt(WORDS.length)]}");\n`;
    parts.push(line);
    size += line.length;
  }
  return parts.join('').slice(0, bytes);
}

/** Roughly 80 % of the archive from random files, 20 % from script text (which packs ~4:1). */
function makeBundle(folder) {
  mkdirSync(join(folder, 'assets'), { recursive: true });
  writeFileSync(join(folder, 'index.html'), '<!doctype html><title>bench</title><div id="root"></div>\n');
  const randomFiles = Math.round((targetMb * 1e6 * 0.8) / MiB);
  for (let i = 0; i < randomFiles; i++)
    writeFileSync(join(folder, 'assets', `media-${i}.bin`), randomBytes(MiB));
  const textFiles = Math.round((targetMb * 1e6 * 0.2 * 4) / (256 * 1024));
  for (let i = 0; i < textFiles; i++)
    writeFileSync(join(folder, 'assets', `chunk-${i}.js`), scriptText(256 * 1024));
  return randomFiles + textFiles + 1;
}

async function timed(work) {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

const { bench, backend: backendBin } = buildTargets();
const work = mkdtempSync(join(tmpdir(), 'tessel-updater-bench-'));
let backend;
try {
  const dataDir = join(work, 'backend');
  mkdirSync(dataDir);
  const pubkey = (await run(backendBin, ['signing-key', '--data', dataDir])).stdout.trim();
  const files = makeBundle(join(work, 'bundle'));
  const { stdout } = await run(backendBin, [
    'publish',
    '--data',
    dataDir,
    '--dir',
    join(work, 'bundle'),
    '--version',
    '0.2.2',
    '--min-binary',
    HOST_VERSION,
  ]);
  const release = JSON.parse(stdout);
  console.log(`[bench] bundle: ${files} files, archive ${(release.bundle_size / 1e6).toFixed(1)} MB`);
  rmSync(join(work, 'bundle'), { recursive: true });

  process.env.TESSEL_BACKEND_BIN = backendBin;
  backend = await startSyncBackend({ dataDir });
  const endpoint = `${backend.origin}/api/ota/check/{{current_sequence}}`;
  const checkUrl = `${backend.origin}/api/ota/check/0?binary_version=${HOST_VERSION}&platform=linux&arch=x86_64`;

  const tesselRun = async (round) => {
    const store = join(work, `store-${round}`);
    let report;
    const wall = await timed(async () => {
      report = JSON.parse((await run(bench, [endpoint, pubkey, store])).stdout);
    });
    rmSync(store, { recursive: true, force: true });
    return { wall, report };
  };

  const referenceRun = async (round) => {
    const folder = join(work, `reference-${round}`);
    mkdirSync(folder);
    const archive = join(folder, 'bundle.tar.gz');
    const wall = await timed(async () => {
      const manifest = JSON.parse((await run('curl', ['-sSf', checkUrl])).stdout);
      await run('curl', ['-sSf', '-o', archive, manifest.url]);
      writeFileSync(`${archive}.minisig`, manifest.signature);
      await run('minisign', ['-Vq', '-P', pubkey, '-m', archive, '-x', `${archive}.minisig`]);
      mkdirSync(join(folder, 'files'));
      await run('tar', ['xzf', archive, '-C', join(folder, 'files')]);
    });
    if (statSync(archive).size !== release.bundle_size) throw new Error('the reference got another archive');
    rmSync(folder, { recursive: true, force: true });
    return wall;
  };

  const tessel = [];
  const reference = [];
  for (let round = 0; round <= runs; round++) {
    const first = round % 2 === 0;
    let t;
    let r;
    if (first) {
      t = await tesselRun(round);
      r = await referenceRun(round);
    } else {
      r = await referenceRun(round);
      t = await tesselRun(round);
    }
    const { check_ms: check, apply_ms: apply, progress_events: events } = t.report;
    console.log(
      `[bench] ${round === 0 ? 'warm-up' : `run ${round}`}: tessel ${ms(t.wall)} (check ${ms(check)}, apply ${ms(apply)}, ${events} progress events), reference ${ms(r)}`,
    );
    if (round === 0) continue;
    tessel.push(t.wall);
    reference.push(r);
  }
  const ratio = median(tessel) / median(reference);
  console.log(`[bench] median of ${runs}: tessel ${ms(median(tessel))}, reference ${ms(median(reference))}`);
  console.log(`[bench] ratio tessel / reference: ${ratio.toFixed(2)} (target ≤ 1.1)`);
} finally {
  await backend?.stop();
  rmSync(work, { recursive: true, force: true });
}
