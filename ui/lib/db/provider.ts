// Where the task operations find the local database. The sync store sets it
// when it opens the database; tests set a stand-in.
import type { TaskDatabase } from './database';

let current: TaskDatabase | null = null;

export function setTaskDatabase(db: TaskDatabase | null): void {
  current = db;
}

export function getTaskDatabase(): TaskDatabase {
  if (!current) throw new Error('the local task database is not open');
  return current;
}
