// Which projects the task tab shows first, and which one is current.
import type { ProjectSummary } from '../../api/task';

type Orderable = Pick<ProjectSummary, 'id' | 'archived'>;

/**
 * The non-archived projects in project order: the manual order first, then
 * the recently visited ones not in it, then the rest in list order.
 */
export function orderProjects<P extends Orderable>(
  projects: readonly P[],
  manualOrder: readonly string[],
  recentIds: readonly string[],
): P[] {
  const score = new Map<string, number>();
  manualOrder.forEach((id, index) => {
    if (!score.has(id)) score.set(id, index);
  });
  let next = manualOrder.length;
  for (const id of recentIds) if (!score.has(id)) score.set(id, next++);
  let rest = score.size + 1000;
  const scoreOf = (project: P) => {
    const id = String(project.id);
    if (!score.has(id)) score.set(id, rest++);
    return score.get(id)!;
  };
  // Array.prototype.sort is stable: equal scores keep the list's order.
  return projects
    .filter((project) => !project.archived)
    .map((project) => ({ project, score: scoreOf(project) }))
    .sort((a, b) => a.score - b.score)
    .map((entry) => entry.project);
}

type Choosable = Pick<ProjectSummary, 'id' | 'archived' | 'isPersonal'>;

/**
 * The current project after a load or a change of the route: the route's
 * project, else the last one opened, when valid; else the personal project,
 * else the first of the list; none when that is not valid either.
 */
export function chooseCurrentProject(
  projects: readonly Choosable[],
  routeId: string | null | undefined,
  lastId: string | null,
): string | null {
  const isValid = (id: string | null | undefined) =>
    id !== null && id !== undefined && projects.some((p) => String(p.id) === id && !p.archived);
  const candidate = routeId ? String(routeId) : lastId;
  if (isValid(candidate)) return candidate;
  const fallback = projects.find((p) => p.isPersonal) ?? projects[0];
  const fallbackId = fallback ? String(fallback.id) : null;
  return isValid(fallbackId) ? fallbackId : null;
}

/** The ids with `id` moved to `index`. */
export function moveId(ids: readonly string[], id: string, index: number): string[] {
  const rest = ids.filter((other) => other !== id);
  const at = Math.max(0, Math.min(index, rest.length));
  return [...rest.slice(0, at), id, ...rest.slice(at)];
}
