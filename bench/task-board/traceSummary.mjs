// Where the renderer's main thread spent its time in a Chromium performance
// trace: self time per event name (JavaScript, style, layout, paint, GC…)
// and the tasks that ran longer than a frame.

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

  // Self time: a slice's duration less that of the slices nested in it.
  const self = new Map();
  const stack = [];
  for (const slice of slices) {
    while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= slice.ts) stack.pop();
    const parent = stack.at(-1);
    if (parent) self.set(parent.name, (self.get(parent.name) ?? 0) - slice.dur);
    self.set(slice.name, (self.get(slice.name) ?? 0) + slice.dur);
    stack.push(slice);
  }
  const longTasks = slices
    .filter((e) => e.name === 'RunTask' && e.dur / 1000 > longTaskMs)
    .map((e) => Math.round(e.dur / 100) / 10);
  return {
    self: [...self]
      .map(([name, us]) => ({ name, ms: Math.round(us / 100) / 10 }))
      .sort((a, b) => b.ms - a.ms)
      .slice(0, top),
    longTasks,
  };
}

export function printSummary(what, summary) {
  console.log(`  ${what}: main-thread self time`);
  for (const { name, ms } of summary.self) console.log(`    ${String(ms).padStart(9)} ms  ${name}`);
  console.log(
    `    tasks over a frame: ${summary.longTasks.length} [${summary.longTasks.slice(0, 20).join(', ')}]`,
  );
}
