// The task module's operation sets: projects, board columns and tasks, all on the local database.
export { projectApi } from './projectApi';
export type {
  NoteBlock,
  ProjectCreateBody,
  ProjectDetail,
  ProjectMemberEntry,
  ProjectSummary,
  ProjectUpdateBody,
} from './projectApi';
export { columnApi } from './columnApi';
export type { BoardColumn, ColumnUpdateBody } from './columnApi';
export { taskApi } from './taskApi';
export type * from './taskApi';
export { DEFAULT_COLUMNS, DEFAULT_TASK_KINDS, MAX_COLUMNS, MAX_NAME } from './limits';
export { normTaskKinds } from './normTaskKinds';
