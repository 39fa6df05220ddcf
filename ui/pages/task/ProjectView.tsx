// One project's tasks as a list or a board, with the bar, the quick-add box
// and the sheets that open over it.
import { Button } from 'antd-mobile';
import { useCallback, useMemo, useState } from 'react';
import type { TaskItem } from '../../api/task';
import { getViewMode, setViewMode, type ViewMode } from '../../lib/task';
import { BoardView } from './BoardView';
import { CopyTaskPopup } from './CopyTaskPopup';
import { ArchivedTasks } from './archive/ArchivedTasks';
import { ListView } from './ListView';
import { ProjectManage } from './manage/ProjectManage';
import { QuickAddBox } from './QuickAddBox';
import { ErrorBlock, LoadingBlock } from './StateBlocks';
import { SyncStatusLine } from './SyncStatusLine';
import { TaskActionSheet } from './TaskActionSheet';
import { TaskDetail } from './TaskDetail';
import { useProjectTasks } from './useProjectTasks';

interface Props {
  projectId: string;
  /** Something changed that the project list shows. */
  onProjectsChanged(): void;
  /** The project was deleted, left or archived. */
  onLeft(): void;
}

export function ProjectView({ projectId, onProjectsChanged, onLeft }: Props) {
  const data = useProjectTasks(projectId);
  const { project, columns, tasks, shown, error, load } = data;
  const [mode, setMode] = useState<ViewMode>(() => getViewMode(projectId) ?? 'list');
  const [quickAddOpen, setQuickAddOpen] = useState(false);
  const [detailId, setDetailId] = useState<string | null>(null);
  const [menuTask, setMenuTask] = useState<TaskItem | null>(null);
  const [copyTask, setCopyTask] = useState<TaskItem | null>(null);
  const [manageOpen, setManageOpen] = useState(false);
  const [archiveOpen, setArchiveOpen] = useState(false);

  const switchMode = (next: ViewMode) => {
    setMode(next);
    setViewMode(projectId, next);
  };

  // The open task, found again in the latest data; the detail keeps its own form.
  const [detailTask, setDetailTask] = useState<TaskItem | null>(null);
  const openTask = useCallback((task: TaskItem) => {
    setDetailId(task.id);
    setDetailTask(task);
  }, []);
  const closeDetail = useCallback(() => {
    setDetailId(null);
    setDetailTask(null);
  }, []);

  const members = useMemo(
    () => (project?.members ?? []).map((m) => ({ userId: String(m.userId), name: m.name })),
    [project],
  );
  const openQuickAdd = useCallback(() => setQuickAddOpen(true), []);

  const loaded = project !== null && shown !== null;

  return (
    <div className="project-view">
      <div className="project-bar">
        <span className="project-bar-name">{project?.name ?? ''}</span>
        <div className="view-switch" role="tablist">
          {(['list', 'board'] as const).map((m) => (
            <span
              key={m}
              role="tab"
              aria-selected={mode === m}
              className={`view-switch-option${mode === m ? ' active' : ''}`}
              onClick={() => switchMode(m)}
            >
              {m === 'list' ? '列表' : '看板'}
            </span>
          ))}
        </div>
        <div className="project-bar-actions">
          <Button size="mini" className="project-bar-button" onClick={() => setArchiveOpen(project !== null)}>
            已归档
          </Button>
          <Button size="mini" className="project-bar-button" onClick={() => setManageOpen(project !== null)}>
            管理
          </Button>
          <Button size="mini" color="primary" onClick={() => setQuickAddOpen((o) => !o)}>
            + 新增
          </Button>
        </div>
      </div>
      <SyncStatusLine />
      {quickAddOpen && (
        <QuickAddBox
          onCreate={async (text) => {
            const created = await data.createTask(text);
            if (created) setQuickAddOpen(false);
            return created;
          }}
          onClose={() => setQuickAddOpen(false)}
        />
      )}
      {error !== '' ? (
        <ErrorBlock text={error} onRetry={() => void load()} />
      ) : !loaded ? (
        <LoadingBlock />
      ) : (
        <div className="task-content">
          {mode === 'list' ? (
            <ListView
              tasks={shown}
              columns={columns}
              code={project.code}
              open={openTask}
              toggleDone={data.toggleDone}
              menu={setMenuTask}
              moveToColumn={data.moveToColumn}
              reorderTask={data.reorderTask}
            />
          ) : (
            <BoardView
              tasks={shown}
              columns={columns}
              code={project.code}
              open={openTask}
              toggleDone={data.toggleDone}
              menu={setMenuTask}
              moveToColumn={data.moveToColumn}
              quickAdd={openQuickAdd}
            />
          )}
        </div>
      )}
      <TaskDetail
        key={detailId ?? 'none'}
        task={detailTask}
        columns={columns}
        members={members}
        tasks={tasks ?? []}
        kinds={project?.taskKinds ?? []}
        onClose={closeDetail}
        onSaved={() => {
          closeDetail();
          void load();
        }}
        onChanged={() => void load()}
      />
      <TaskActionSheet
        task={menuTask}
        onClose={() => setMenuTask(null)}
        onEdit={openTask}
        onCopy={setCopyTask}
        onChanged={() => void load()}
      />
      <CopyTaskPopup task={copyTask} onClose={() => setCopyTask(null)} onCopied={() => void load()} />
      {archiveOpen && project && (
        <ArchivedTasks
          project={project}
          onClose={() => setArchiveOpen(false)}
          onChanged={() => void load()}
        />
      )}
      {manageOpen && project && (
        <ProjectManage
          project={project}
          onClose={() => setManageOpen(false)}
          onChanged={() => {
            void load();
            onProjectsChanged();
          }}
          onExited={() => {
            setManageOpen(false);
            onLeft();
          }}
        />
      )}
    </div>
  );
}
