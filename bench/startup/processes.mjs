// The benchmark's view of a program: the process and all its descendants,
// their summed proportional set size, and ending them all.
import { readFileSync, readdirSync } from 'node:fs';

export function descendants(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  const all = [];
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    all.push(pid);
    stack.push(...(children.get(pid) ?? []));
  }
  return all;
}

/** PSS in KiB of `rootPid` and its descendants. */
export function pssKiB(rootPid) {
  let total = 0;
  for (const pid of descendants(rootPid)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // gone, or not ours to read
    }
  }
  return total;
}

const WEB_STACK = new Set(['WebKitWebProces', 'WebKitNetworkPr', 'chromium']);

/**
 * Web engine processes running outside `rootPid`'s tree. They map the same
 * libraries, and PSS splits a shared page among all its mappers: while any
 * run, every figure reads lower than on a machine to itself.
 */
export function foreignWebProcesses(rootPid) {
  const own = new Set(descendants(rootPid));
  let count = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || own.has(Number(entry))) continue;
    try {
      if (WEB_STACK.has(readFileSync(`/proc/${entry}/comm`, 'utf8').trim())) count++;
    } catch {
      // ended meanwhile
    }
  }
  return count;
}

/** Kills `child` and everything it started; resolves once it has exited. */
export async function killTree(child) {
  const pids = descendants(child.pid);
  const exited =
    child.exitCode === null && child.signalCode === null ? new Promise((r) => child.once('exit', r)) : null;
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  await exited;
}

/**
 * Collects a child's standard output and error; `waitFor(pattern, from)`
 * resolves with the first match found after character `from`.
 */
export function watchOutput(child, label) {
  const state = { text: '' };
  const waiters = new Set();
  const check = () => {
    for (const waiter of waiters) {
      const match = waiter.pattern.exec(state.text.slice(waiter.from));
      if (match) {
        waiters.delete(waiter);
        waiter.resolve(match);
      }
    }
  };
  const onData = (d) => {
    state.text += d;
    check();
  };
  child.stdout.on('data', onData);
  child.stderr.on('data', onData);
  child.on('exit', () => {
    for (const waiter of waiters) waiter.reject(new Error(`${label} exited:\n${state.text.slice(-2000)}`));
    waiters.clear();
  });
  return {
    get length() {
      return state.text.length;
    },
    waitFor(pattern, { from = 0, timeout = 60_000 } = {}) {
      return new Promise((resolve, reject) => {
        const waiter = { pattern, from, resolve, reject };
        waiters.add(waiter);
        check();
        setTimeout(() => {
          if (!waiters.delete(waiter)) return;
          reject(
            new Error(`${label}: no ${pattern} within ${timeout / 1000} s:\n${state.text.slice(-2000)}`),
          );
        }, timeout).unref();
      });
    },
  };
}
