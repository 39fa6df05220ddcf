// Per-device view preferences of the task tab, kept in local storage only.
import { readItem, writeItem } from '../storage';

export const TASK_PREFS_KEY = 'tessel_task_prefs';
export const MAX_RECENT = 10;

export type ViewMode = 'list' | 'board';
type ProjectId = string | number | null | undefined;

export interface TaskPrefs {
  lastProjectId: string | null;
  viewMode: Record<string, ViewMode>;
  recentIds: string[];
  recentOrder: string[];
}

const isViewMode = (value: unknown): value is ViewMode => value === 'list' || value === 'board';
const idText = (id: ProjectId) => (id === null || id === undefined ? '' : String(id));

function idList(value: unknown): string[] {
  return Array.isArray(value)
    ? value.map((id: unknown) => idText(id as ProjectId)).filter((id) => id !== '')
    : [];
}

function blank(): TaskPrefs {
  return {
    lastProjectId: null,
    viewMode: Object.create(null) as Record<string, ViewMode>,
    recentIds: [],
    recentOrder: [],
  };
}

export function readPrefs(): TaskPrefs {
  const text = readItem(TASK_PREFS_KEY);
  if (text === null) return blank();
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return blank();
  }
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return blank();
  const s = stored as Record<string, unknown>;
  // No prototype: a stored key such as "__proto__" stays a plain entry.
  const viewMode = Object.create(null) as Record<string, ViewMode>;
  if (typeof s.viewMode === 'object' && s.viewMode !== null && !Array.isArray(s.viewMode)) {
    for (const [id, mode] of Object.entries(s.viewMode)) if (isViewMode(mode)) viewMode[id] = mode;
  }
  return {
    lastProjectId: typeof s.lastProjectId === 'string' && s.lastProjectId !== '' ? s.lastProjectId : null,
    viewMode,
    recentIds: idList(s.recentIds),
    recentOrder: idList(s.recentOrder),
  };
}

function writePrefs(prefs: TaskPrefs): void {
  writeItem(TASK_PREFS_KEY, JSON.stringify(prefs));
}

function change(edit: (prefs: TaskPrefs) => void): void {
  const prefs = readPrefs();
  edit(prefs);
  writePrefs(prefs);
}

export function getLastProjectId(): string | null {
  return readPrefs().lastProjectId;
}

export function setLastProjectId(id: ProjectId): void {
  change((prefs) => (prefs.lastProjectId = idText(id) || null));
}

export function getViewMode(projectId: ProjectId): ViewMode | null {
  const id = idText(projectId);
  if (id === '') return null;
  const modes = readPrefs().viewMode;
  return Object.prototype.hasOwnProperty.call(modes, id) ? modes[id] : null;
}

export function setViewMode(projectId: ProjectId, mode: ViewMode): void {
  const id = idText(projectId);
  if (id === '' || !isViewMode(mode)) return;
  change((prefs) => (prefs.viewMode[id] = mode));
}

export function getRecentIds(): string[] {
  return readPrefs().recentIds;
}

/** Puts the project first among the recent ones, keeping at most MAX_RECENT. */
export function setRecentIds(projectId: ProjectId): void {
  const id = idText(projectId);
  if (id === '') return;
  change(
    (prefs) =>
      (prefs.recentIds = [id, ...prefs.recentIds.filter((other) => other !== id)].slice(0, MAX_RECENT)),
  );
}

export function getRecentOrder(): string[] {
  return readPrefs().recentOrder;
}

export function setRecentOrder(ids: unknown): void {
  change((prefs) => (prefs.recentOrder = idList(ids)));
}

/** Forgets every project that is not visible; writes only when something changed. */
export function prunePrefs(visibleIds: readonly ProjectId[]): void {
  const visible = new Set(visibleIds.map(idText));
  const prefs = readPrefs();
  const before = JSON.stringify(prefs);
  if (prefs.lastProjectId !== null && !visible.has(prefs.lastProjectId)) prefs.lastProjectId = null;
  for (const id of Object.keys(prefs.viewMode)) if (!visible.has(id)) delete prefs.viewMode[id];
  prefs.recentIds = prefs.recentIds.filter((id) => visible.has(id));
  prefs.recentOrder = prefs.recentOrder.filter((id) => visible.has(id));
  if (JSON.stringify(prefs) !== before) writePrefs(prefs);
}
