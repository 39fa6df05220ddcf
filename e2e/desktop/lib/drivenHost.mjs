// The real host with the page driver (pageDriver.c) loaded: suites run
// JavaScript in its main page and read the answers from its output.
import { execFile } from 'node:child_process';
import { createWriteStream } from 'node:fs';
import net from 'node:net';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { hostBin, repoRoot, waitFor } from './desktop.mjs';

const run = promisify(execFile);

/** True when something accepts connections on 127.0.0.1:`port`. */
export function portAnswers(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

/** Builds the driver module into `folder` with gcc; returns its path. */
export async function buildPageDriver(folder) {
  const library = join(folder, 'pageDriver.so');
  const { stdout: flags } = await run('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1']);
  await run('gcc', [
    '-Wall',
    '-Wextra',
    '-Werror',
    '-shared',
    '-fPIC',
    '-o',
    library,
    join(repoRoot, 'e2e/desktop/pageDriver.c'),
    ...flags.trim().split(/\s+/),
  ]);
  return library;
}

/**
 * Starts the host on `desktop` with the driver; `call(body)` runs an async
 * function body in its main page and resolves with the JSON answer. The
 * driver's FIFO is made in `folder` under `name`.
 */
export async function launchDrivenHost(desktop, { driverLibrary, folder, name, callTimeout = 15_000 }) {
  const fifo = join(folder, `${name}.fifo`);
  await run('mkfifo', [fifo]);
  const host = desktop.spawnChild(hostBin, [], {
    env: { ...desktop.env, GTK_MODULES: driverLibrary, TESSEL_TEST_DRIVER: fifo },
  });
  host.isHost = true;
  const commands = createWriteStream(fifo, { flags: 'r+' });
  let next = 0;
  const call = async (body, timeout = callTimeout) => {
    const id = `${name}-${++next}`;
    commands.write(`${id} ${body.replace(/\n/g, ' ')}\n`);
    // The newline is part of the pattern: a long answer reaches the pipe in
    // several writes, and a half-read line must not be taken for the answer.
    const pattern = new RegExp(`^\\[driver\\] ${id} (ok|error) (.*)\\n`, 'm');
    const match = await waitFor(`the answer to ${body.slice(0, 60)}`, async () => pattern.exec(host.output), {
      timeout,
    });
    if (match[1] === 'error') throw new Error(`page call failed: ${match[2]}`);
    return JSON.parse(match[2]);
  };
  const stop = async () => {
    commands.destroy();
    if (host.exitCode === null && host.signalCode === null) host.kill('SIGKILL');
    await host.exited;
  };
  return { host, call, stop };
}
