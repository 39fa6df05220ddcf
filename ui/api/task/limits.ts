// Limits and defaults of projects, columns and tasks.
import { DEFAULT_KINDS } from '../../lib/task/colors';

export const MAX_NAME = 20;
export const MAX_COLUMNS = 10;
export const MAX_TASK_KINDS = 30;
export const MAX_KIND = 20;
export const MAX_ICON = 300_000;
export const ICON_PREFIX = 'data:image/';
export const MAX_NOTES = 50;
export const MAX_NOTE_TITLE = 50;
export const MAX_NOTE_CONTENT = 20_000;

export const MAX_TITLE = 30;
export const MAX_TAG = 20;
export const MAX_TAGS_ON_UPDATE = 10;
export const MAX_EXTRA_LABEL = 40;

export const DEFAULT_TASK_KINDS: readonly string[] = DEFAULT_KINDS;

export const DEFAULT_COLUMNS: readonly { name: string; sortOrder: number; boundStatus: string | null }[] = [
  { name: 'Plan', sortOrder: 0, boundStatus: 'todo' },
  { name: 'Doing', sortOrder: 1, boundStatus: 'doing' },
  { name: 'Action', sortOrder: 2, boundStatus: null },
  { name: 'Done', sortOrder: 3, boundStatus: 'done' },
];
export const DEFAULT_RETENTION = 'forever';

export const ARCHIVED_PAGE_DEFAULT = 20;
export const ARCHIVED_PAGE_MAX = 100;
