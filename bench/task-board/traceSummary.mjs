// Where the renderer's main thread spent its time in a Chromium performance
// trace: self time per event name (JavaScript, style, layout, paint, GC…),
// and the tasks that ran longer than a frame with what filled them.

/** @param {{ traceEvents?: any[] } | any[]} trace */
export function summariseTrace(trace, { top = 12, longTaskMs = 16.7 } = {}) {
  const events = Array.isArray(trace) ? trace : (trace.traceEvents ?? []);
  const main = events.find(
    (e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain',
  );
  if (!main) return { self: [], longTasks: [] };
  const slices = events
    .filter((e) => e.ph === 'X' && e.pid === main.pid && e.tid === main.tid && typeof e.dur === 'number')
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const longTasks = slices
    .filter((e) => e.name === 'RunTask' && e.dur / 1000 > longTaskMs)
    .sort((a, b) => b.dur - a.dur)
    .map((task) => ({
      ms: round(task.dur),
      top: ranked(selfTimes(slices.filter((e) => e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur)), 3),
    }));
  return { self: ranked(selfTimes(slices), top), longTasks };
}

const round = (us) => Math.round(us / 100) / 10;

function ranked(self, count) {
  return [...self]
    .map(([name, us]) => ({ name, ms: round(us) }))
    .sort((a, b) => b.ms - a.ms)
    .slice(0, count);
}

/** A slice's duration less that of the slices nested in it, summed by name. */
function selfTimes(slices) {
  const self = new Map();
  const stack = [];
  for (const slice of slices) {
    while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= slice.ts) stack.pop();
    const parent = stack.at(-1);
    if (parent) self.set(parent.name, (self.get(parent.name) ?? 0) - slice.dur);
    self.set(slice.name, (self.get(slice.name) ?? 0) + slice.dur);
    stack.push(slice);
  }
  return self;
}

export function printSummary(what, summary) {
  console.log(`  ${what}: main-thread self time`);
  for (const { name, ms } of summary.self) console.log(`    ${String(ms).padStart(9)} ms  ${name}`);
  console.log(`    tasks over a frame: ${summary.longTasks.length}`);
  for (const task of summary.longTasks.slice(0, 6)) {
    console.log(`    ${task.ms} ms: ${task.top.map(({ name, ms }) => `${name} ${ms}`).join(', ')}`);
  }
}
