import type { ProjectSummary } from '../../api/task';
import { colorOfProject } from '../../lib/task';

const ARCHIVED_GREY = '#a8b0ba';

/** The project's image, or its colour with the first character of its name. */
export function ProjectIcon({
  project,
  size,
  radius,
  grey = false,
}: {
  project: Pick<ProjectSummary, 'id' | 'name' | 'icon'>;
  size: number;
  radius: number;
  grey?: boolean;
}) {
  const box = { width: size, height: size, borderRadius: radius };
  if (project.icon && !grey) {
    return <img className="project-icon" style={{ ...box, objectFit: 'cover' }} src={project.icon} alt="" />;
  }
  const initial = Array.from(project.name ?? '')[0] ?? '?';
  return (
    <span
      className="project-icon project-icon-initial"
      style={{
        ...box,
        background: grey ? ARCHIVED_GREY : colorOfProject(project),
        fontSize: Math.round(size * 0.5),
      }}
    >
      {initial}
    </span>
  );
}
