// Copying a task (with its sub-tasks) into another project the user belongs to.
import { Button, DotLoading, Popup, Toast } from 'antd-mobile';
import { useEffect, useState } from 'react';
import { projectApi, taskApi, type CopyAnswer, type ProjectSummary, type TaskItem } from '../../api/task';
import { errorMessage } from '../../behaviours/errorMessage';
import { OverlayBack } from '../../behaviours/OverlayBack';
import { Avatar } from '../../components/Avatar';

export function copyToast(projectName: string, dropped: CopyAnswer['dropped']): string {
  const names = [
    ...(dropped?.assignee?.name ? [dropped.assignee.name] : []),
    ...(dropped?.members ?? []).map((m) => m.name).filter(Boolean),
  ];
  return names.length > 0
    ? `已拷贝到「${projectName}」；${names.join('、')} 不是该项目成员，已不保留`
    : `已拷贝到「${projectName}」`;
}

export function CopyTaskPopup({
  task,
  onClose,
  onCopied,
}: {
  task: TaskItem | null;
  onClose(): void;
  onCopied(): void;
}) {
  const [targets, setTargets] = useState<ProjectSummary[] | null>(null);
  const visible = task !== null;

  useEffect(() => {
    if (!task) return;
    let live = true;
    setTargets(null);
    projectApi.list().then(
      ({ items }) => {
        if (live) setTargets(items.filter((p) => String(p.id) !== String(task.projectId) && !p.archived));
      },
      (e: unknown) => {
        if (!live) return;
        Toast.show({ content: errorMessage(e, '加载失败') });
        setTargets([]);
      },
    );
    return () => {
      live = false;
    };
  }, [task]);

  const copyTo = async (project: ProjectSummary) => {
    if (!task) return;
    try {
      const answer = await taskApi.copy(task.id, String(project.id));
      Toast.show({ content: copyToast(project.name ?? '', answer.dropped) });
      onClose();
      onCopied();
    } catch (e) {
      Toast.show({ content: errorMessage(e, '拷贝失败') });
    }
  };

  return (
    <>
      <OverlayBack open={visible} close={onClose} />
      <Popup visible={visible} onMaskClick={onClose} bodyClassName="task-sheet copy-sheet">
        <div className="task-sheet-title">跨项目拷贝</div>
        <div className="task-sheet-note">{`「${task?.title ?? ''}」→ 选择目标项目；源任务保持不变`}</div>
        <div className="picker-list">
          {targets === null && (
            <div className="picker-empty">
              <DotLoading color="#1677ff" /> 加载项目…
            </div>
          )}
          {targets?.length === 0 && <div className="picker-empty">没有其他可拷贝的项目</div>}
          {targets?.map((project) => (
            <div key={String(project.id)} className="picker-row" onClick={() => void copyTo(project)}>
              <Avatar name={project.name || '?'} size={28} />
              <span className="picker-name">{project.name}</span>
              <span className="picker-action">拷贝</span>
            </div>
          ))}
        </div>
        <div className="task-sheet-buttons">
          <Button block fill="none" onClick={onClose}>
            取消
          </Button>
        </div>
      </Popup>
    </>
  );
}
