// Prints one benchmark result.
export const TARGET_RATIO = 4;

const ms = (value) => `${value.toFixed(2)} ms`.padStart(11);

export function report(database, r) {
  console.log(
    `task-list on ${database}: Task ${r.rows.Task}, TaskMember ${r.rows.TaskMember}, TaskTag ${r.rows.TaskTag} rows`,
  );
  console.log(
    `  taskApi.list                             ${ms(r.listMs)} per call (${r.visible} visible of ${r.total})`,
  );
  console.log(`  SELECT * FROM Task WHERE projectId = ?   ${ms(r.plainMs)} per call`);
  console.log(
    `  ratio ${r.ratio.toFixed(2)}x (target <= ${TARGET_RATIO}x)${r.ratio > TARGET_RATIO ? '  ABOVE TARGET' : ''}`,
  );
}
