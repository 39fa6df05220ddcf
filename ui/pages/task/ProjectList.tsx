// The full project list: creation, manual order by long press, and the archived projects.
import { Button, Dialog, Input, Toast } from 'antd-mobile';
import { useEffect, useRef, useState } from 'react';
import { projectApi, type ProjectSummary } from '../../api/task';
import { errorMessage } from '../../behaviours/errorMessage';
import { OverlayBack } from '../../behaviours/OverlayBack';
import { ProjectIcon } from './ProjectIcon';
import { moveId } from './projectOrder';
import { ErrorBlock, LoadingBlock } from './StateBlocks';
import { useLongPressReorder } from './useLongPressReorder';

interface Props {
  /** Non-archived projects in project order; null while none was loaded. */
  ordered: ProjectSummary[] | null;
  archived: ProjectSummary[];
  error: string;
  createRequested: boolean;
  onCreateRequestTaken(): void;
  onRetry(): void;
  onBack(): void;
  onOpen(id: string): void;
  onCreated(id: string): void;
  onReorder(ids: string[]): void;
}

export function ProjectList(props: Props) {
  const { ordered, archived, error, onRetry, onBack, onOpen, onReorder } = props;
  const { createRequested, onCreateRequestTaken } = props;
  const [creating, setCreating] = useState(false);
  const listRef = useRef<HTMLDivElement>(null);
  const ids = (ordered ?? []).map((p) => String(p.id));

  useEffect(() => {
    if (createRequested) {
      setCreating(true);
      onCreateRequestTaken();
    }
  }, [createRequested, onCreateRequestTaken]);

  const { draggingId, onPressStart, isDragClick } = useLongPressReorder({
    targetIndex(_x, y) {
      const rows = Array.from(
        listRef.current?.querySelectorAll<HTMLElement>('.project-row[data-project-id]') ?? [],
      );
      const index = rows.findIndex((row) => {
        const box = row.getBoundingClientRect();
        return box.top + box.height / 2 > y;
      });
      return index < 0 ? rows.length - 1 : index;
    },
    moveTo(id, index) {
      if (ids.indexOf(id) !== index) onReorder(moveId(ids, id, index));
    },
  });

  return (
    <div className="project-list-page">
      <div className="project-list-bar">
        <a className="project-list-back" onClick={onBack}>
          ‹
        </a>
        <span className="project-list-title">我的项目</span>
        <Button color="primary" size="mini" onClick={() => setCreating(true)}>
          + 新建
        </Button>
      </div>
      {error && <ErrorBlock text={error} onRetry={onRetry} />}
      {!error && ordered === null && <LoadingBlock />}
      {ordered !== null && (
        <>
          <div className="project-list-hint">长按项目可拖动排序（本机记忆，与首屏最近项目一致）</div>
          <div className="project-list" ref={listRef}>
            {ordered.map((project) => {
              const id = String(project.id);
              return (
                <div
                  key={id}
                  className={`project-row${id === draggingId ? ' lifted' : ''}`}
                  data-project-id={id}
                  onMouseDown={(e) => onPressStart(e, id)}
                  onTouchStart={(e) => onPressStart(e, id)}
                  onContextMenu={(e) => e.preventDefault()}
                  onClick={() => {
                    if (!isDragClick()) onOpen(id);
                  }}
                >
                  <ProjectIcon project={project} size={34} radius={9} />
                  <div className="project-row-body">
                    <div className="project-row-name">
                      <span className="project-row-name-text">{project.name}</span>
                      {project.isPersonal && <span className="project-badge">个人</span>}
                    </div>
                    <div className="project-row-meta">{`${project.taskCount ?? 0} 个任务 · ${project.memberCount ?? 1} 人`}</div>
                  </div>
                  <span className="project-row-grip">⠿</span>
                </div>
              );
            })}
            {ordered.length === 0 && (
              <div className="task-block">
                <span className="task-block-icon">▤</span>
                <span className="task-block-text">还没有协作项目</span>
                <Button color="primary" size="small" onClick={() => setCreating(true)}>
                  新建项目
                </Button>
              </div>
            )}
          </div>
          {archived.length > 0 && (
            <>
              <div className="project-list-heading">{`已归档（${archived.length}）`}</div>
              {archived.map((project) => (
                <div
                  key={String(project.id)}
                  className="project-row archived"
                  onClick={() => onOpen(String(project.id))}
                >
                  <ProjectIcon project={project} size={34} radius={9} grey />
                  <div className="project-row-body">
                    <div className="project-row-name">
                      <span className="project-row-name-text">{project.name}</span>
                    </div>
                    <div className="project-row-meta">{`已归档 · ${project.taskCount ?? 0} 个任务`}</div>
                  </div>
                  <span className="project-row-grip">›</span>
                </div>
              ))}
            </>
          )}
        </>
      )}
      <CreateProjectDialog
        visible={creating}
        onClose={() => setCreating(false)}
        onCreated={props.onCreated}
      />
    </div>
  );
}

function CreateProjectDialog({
  visible,
  onClose,
  onCreated,
}: {
  visible: boolean;
  onClose(): void;
  onCreated(id: string): void;
}) {
  const [name, setName] = useState('');
  const [saving, setSaving] = useState(false);

  const create = async () => {
    const trimmed = name.trim();
    if (trimmed === '') {
      Toast.show({ content: '请输入项目名称' });
      return;
    }
    setSaving(true);
    try {
      const { item } = await projectApi.create({ name: trimmed });
      setName('');
      onClose();
      Toast.show({ content: '已创建' });
      onCreated(String(item.id));
    } catch (e) {
      Toast.show({ content: errorMessage(e, '创建失败') });
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <OverlayBack open={visible} close={onClose} />
      <Dialog
        visible={visible}
        title="新建项目"
        onClose={onClose}
        content={
          <Input
            className="create-project-input"
            placeholder="项目名称"
            maxLength={20}
            value={name}
            onChange={setName}
            onEnterPress={() => void create()}
            autoFocus
          />
        }
        actions={[
          [
            { key: 'cancel', text: '取消', onClick: onClose },
            {
              key: 'create',
              text: saving ? '创建中…' : '创建',
              bold: true,
              disabled: saving,
              onClick: () => void create(),
            },
          ],
        ]}
      />
    </>
  );
}
