// The strip of the first three projects in project order, reorderable by long press.
import { useRef } from 'react';
import type { ProjectSummary } from '../../api/task';
import { ProjectIcon } from './ProjectIcon';
import { moveId } from './projectOrder';
import { useLongPressReorder } from './useLongPressReorder';

export const STRIP_SIZE = 3;
export const STRIP_SLOT_PX = 104; // 96 px card + 8 px gap

interface Props {
  projects: ProjectSummary[];
  currentId: string | null;
  onSelect(id: string): void;
  onMore(): void;
  onReorder(ids: string[]): void;
}

export function RecentProjects({ projects, currentId, onSelect, onMore, onReorder }: Props) {
  const shown = projects.slice(0, STRIP_SIZE);
  const rowRef = useRef<HTMLDivElement>(null);
  const shownIds = shown.map((p) => String(p.id));
  const { draggingId, onPressStart, isDragClick } = useLongPressReorder({
    targetIndex(x) {
      const row = rowRef.current;
      const left = row ? row.getBoundingClientRect().left - row.scrollLeft : 0;
      return Math.max(0, Math.min(shownIds.length - 1, Math.floor((x - left + 4) / STRIP_SLOT_PX)));
    },
    moveTo(id, slot) {
      if (shownIds.indexOf(id) !== slot) onReorder(moveId(shownIds, id, slot));
    },
  });

  return (
    <section className="recent-projects">
      <div className="recent-row" ref={rowRef}>
        {shown.map((project) => {
          const id = String(project.id);
          const classes = ['recent-card'];
          if (id === currentId) classes.push('current');
          if (id === draggingId) classes.push('lifted');
          return (
            <div
              key={id}
              className={classes.join(' ')}
              data-project-id={id}
              onMouseDown={(e) => onPressStart(e, id)}
              onTouchStart={(e) => onPressStart(e, id)}
              onContextMenu={(e) => e.preventDefault()}
              onClick={() => {
                if (!isDragClick()) onSelect(id);
              }}
            >
              <span className="recent-grip">⠿</span>
              <ProjectIcon project={project} size={26} radius={7} />
              <span className="recent-name">{project.name}</span>
              <span className="recent-count">{`${project.taskCount ?? 0} 个任务`}</span>
            </div>
          );
        })}
        <div className="recent-more" onClick={onMore}>
          <span className="recent-more-icon">▤</span>
          <span>更多项目</span>
        </div>
      </div>
      <div className="recent-hint">长按卡片可调整顺序（本机记忆）</div>
    </section>
  );
}
