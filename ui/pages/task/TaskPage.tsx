// The task tab: one screen behind /task, /task/list and /task/:pid that keeps
// the project list and the current project while the user moves between them.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useLocation, useNavigate, useParams } from 'react-router-dom';
import { projectApi, type ProjectSummary } from '../../api/task';
import { errorMessage } from '../../behaviours/errorMessage';
import { PageHeader } from '../../components/PageHeader';
import { usePowersyncDb } from '../../lib/powersync/SyncBinding';
import {
  getLastProjectId,
  getRecentIds,
  getRecentOrder,
  prunePrefs,
  setLastProjectId,
  setRecentIds,
  setRecentOrder,
} from '../../lib/task';
import { ProjectList } from './ProjectList';
import { ProjectView } from './ProjectView';
import { chooseCurrentProject, orderProjects } from './projectOrder';
import { RecentProjects } from './RecentProjects';
import { ErrorBlock, LoadingBlock } from './StateBlocks';
import './task.css';

export const FULL_LIST_PATH = '/task/list';

export function TaskPage() {
  const { pid } = useParams();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const onFullList = pathname === FULL_LIST_PATH;
  const routeProjectId = onFullList ? undefined : pid;

  const [projects, setProjects] = useState<ProjectSummary[] | null>(null);
  const [error, setError] = useState('');
  const [currentId, setCurrentId] = useState<string | null>(null);
  const [createRequested, setCreateRequested] = useState(false);
  // Bumped when the stored manual order changes, so the order is read again.
  const [orderVersion, setOrderVersion] = useState(0);

  const loadProjects = useCallback(async () => {
    setError('');
    try {
      const { items } = await projectApi.list();
      setProjects(items);
      prunePrefs(items.map((p) => p.id));
    } catch (e) {
      setError(errorMessage(e, '加载失败'));
    }
  }, []);

  useEffect(() => {
    void loadProjects();
  }, [loadProjects]);

  // On a fresh device the projects arrive with the first sync: read them again then.
  const db = usePowersyncDb();
  useEffect(() => {
    if (!db || db.currentStatus.hasSynced) return;
    let live = true;
    void db.waitForFirstSync().then(() => {
      if (live) void loadProjects();
    });
    return () => {
      live = false;
    };
  }, [db, loadProjects]);

  useEffect(() => {
    if (!projects) return;
    const id = chooseCurrentProject(projects, routeProjectId, getLastProjectId());
    setCurrentId(id);
    if (id !== null) {
      setLastProjectId(id);
      setRecentIds(id);
    }
  }, [projects, routeProjectId]);

  const ordered = useMemo(
    () => (projects ? orderProjects(projects, getRecentOrder(), getRecentIds()) : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the stored order changes without a change of the list
    [projects, orderVersion, currentId],
  );
  const archived = useMemo(() => (projects ?? []).filter((p) => p.archived), [projects]);

  const select = useCallback(
    (id: string) => {
      setCurrentId(id);
      setLastProjectId(id);
      setRecentIds(id);
      if (routeProjectId !== undefined) navigate('/task', { replace: true });
    },
    [navigate, routeProjectId],
  );

  const reorder = useCallback((ids: string[]) => {
    setRecentOrder(ids);
    setOrderVersion((n) => n + 1);
  }, []);

  if (onFullList) {
    return (
      <div className="task-page">
        <ProjectList
          ordered={ordered}
          archived={archived}
          error={error}
          createRequested={createRequested}
          onCreateRequestTaken={() => setCreateRequested(false)}
          onRetry={() => void loadProjects()}
          onBack={() => navigate('/task')}
          onOpen={(id) => {
            select(id);
            navigate('/task');
          }}
          onCreated={(id) => {
            select(id);
            navigate('/task');
            void loadProjects();
          }}
          onReorder={reorder}
        />
      </div>
    );
  }

  const leaveProject = () => {
    setCurrentId(null);
    void loadProjects();
  };

  return (
    <div className="task-page">
      <PageHeader title="任务" />
      {projects === null && error !== '' ? (
        <ErrorBlock text={error} onRetry={() => void loadProjects()} />
      ) : ordered === null ? (
        <LoadingBlock />
      ) : (
        <>
          <RecentProjects
            projects={ordered}
            currentId={currentId}
            onSelect={select}
            onMore={() => navigate(FULL_LIST_PATH)}
            onReorder={reorder}
          />
          {currentId !== null && (
            <ProjectView
              key={currentId}
              projectId={currentId}
              onProjectsChanged={() => void loadProjects()}
              onLeft={leaveProject}
            />
          )}
        </>
      )}
    </div>
  );
}

export default TaskPage;
