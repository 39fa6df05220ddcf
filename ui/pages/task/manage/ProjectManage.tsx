// Project management: the main page with every setting of one project, and
// the column settings and members pages that replace it. Back returns from a
// sub-page to the main page first, and closes management from the main page.
import { Picker, Toast, Dialog } from 'antd-mobile';
import { useRef, useState, type ChangeEvent } from 'react';
import { projectApi, type ProjectDetail } from '../../../api/task';
import { getCurrentUserId } from '../../../api/sessionValues';
import { toastError } from '../../../behaviours/errorMessage';
import { OverlayBack, useOverlayBack } from '../../../behaviours/OverlayBack';
import { Avatar } from '../../../components/Avatar';
import { DEFAULT_KINDS, kindColor } from '../../../lib/task';
import { ProjectIcon } from '../ProjectIcon';
import { columnsInOrder } from '../taskOrder';
import { ColumnSettings } from './ColumnSettings';
import { iconFromFile } from './iconCrop';
import { KindsSheet } from './KindsSheet';
import { ManageFrame, ManageSection } from './ManageFrame';
import { NoteEditor, type EditedNote } from './NoteEditor';
import { ProjectMembers } from './ProjectMembers';
import { TextDialog } from './TextDialog';

export const AUTO_ARCHIVE_OPTIONS = [
  { value: '3d', label: '3 天后' },
  { value: '1w', label: '一周后' },
  { value: '1m', label: '一月后' },
  { value: 'never', label: '永不' },
] as const;

export function autoArchiveLabel(value: string | null | undefined): string {
  return AUTO_ARCHIVE_OPTIONS.find((o) => o.value === value)?.label ?? '永不';
}

/** The first three names joined, with the count when there are more. */
export function memberSummary(names: readonly string[]): string {
  const shown = names.slice(0, 3).join('、');
  return names.length > 3 ? `${shown} 等 ${names.length} 人` : shown;
}

type Page = 'main' | 'columns' | 'members';

interface Props {
  project: ProjectDetail;
  onClose(): void;
  /** Reload the project view and the project list. */
  onChanged(): void;
  /** The project was deleted, left or archived. */
  onExited(): void;
}

export function ProjectManage({ project, onClose, onChanged, onExited }: Props) {
  const me = getCurrentUserId();
  const [page, setPage] = useState<Page>('main');
  const [renaming, setRenaming] = useState<string | null>(null);
  const [note, setNote] = useState<EditedNote | null>(null);
  const [kindsOpen, setKindsOpen] = useState(false);
  const [archivingOpen, setArchivingOpen] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  useOverlayBack(true, onClose);
  useOverlayBack(page !== 'main', () => setPage('main'));

  const isOwner = me !== '' && me === String(project.ownerId ?? '');
  const kinds = project.taskKinds.length > 0 ? project.taskKinds : [...DEFAULT_KINDS];
  const columns = columnsInOrder(project.columns);

  const update = async (body: Parameters<typeof projectApi.update>[1], done: string, fallback: string) => {
    try {
      await projectApi.update(project.id, body);
      Toast.show({ content: done });
      return true;
    } catch (e) {
      toastError(e, fallback);
      return false;
    }
  };

  const rename = async () => {
    if (renaming === null) return;
    const name = renaming.trim();
    if (name === '') {
      Toast.show({ content: '项目名称不能为空' });
      return;
    }
    if (await update({ name }, '已改名', '改名失败')) {
      setRenaming(null);
      onChanged();
    }
  };

  const toggleArchived = async () => {
    const archiving = !project.archived;
    const confirmed = await Dialog.confirm({
      content: archiving ? '归档该项目？归档后从进行中列表移出，可在归档区找回。' : '取消归档该项目？',
      confirmText: archiving ? '归档' : '取消归档',
      cancelText: '取消',
    });
    if (!confirmed) return;
    if (!(await update({ archived: archiving }, archiving ? '已归档' : '已恢复', '操作失败'))) return;
    if (archiving) onExited();
    else onChanged();
  };

  const removeProject = async () => {
    const confirmed = await Dialog.confirm({
      content: `删除项目「${project.name ?? ''}」？其中的任务、看板列将一并删除，不可恢复。`,
      confirmText: '删除',
      cancelText: '取消',
    });
    if (!confirmed) return;
    try {
      await projectApi.remove(project.id);
      Toast.show({ content: '已删除' });
      onExited();
    } catch (e) {
      toastError(e, '删除失败');
    }
  };

  const leave = async () => {
    const confirmed = await Dialog.confirm({
      content: '退出该项目？退出后将不再可见。',
      confirmText: '退出',
      cancelText: '取消',
    });
    if (!confirmed) return;
    try {
      await projectApi.removeMember(project.id, me);
      Toast.show({ content: '已退出' });
      onExited();
    } catch (e) {
      toastError(e, '退出失败');
    }
  };

  const chooseIcon = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    const icon = await iconFromFile(file);
    if (!icon) return;
    if (await update({ icon }, '图标已更新', '图标保存失败')) onChanged();
  };

  if (page === 'columns') {
    return (
      <ColumnSettings
        projectId={project.id}
        columns={project.columns}
        onBack={() => setPage('main')}
        onChanged={onChanged}
      />
    );
  }
  if (page === 'members') {
    return (
      <ProjectMembers
        project={project}
        me={me}
        onBack={() => setPage('main')}
        onChanged={onChanged}
        onLeft={onExited}
      />
    );
  }

  const names = project.members.map((m) => m.name);
  const firstMember = project.members[0];

  return (
    <ManageFrame title={`项目管理 · ${project.name ?? ''}`} onBack={onClose} className="project-manage">
      <div className="manage-hint">项目内所有成员权限均等、全读写；以下配置对全体成员即时生效。</div>

      <ManageSection title={`成员（${project.members.length}）`}>
        <div className="manage-row manage-members" onClick={() => setPage('members')}>
          <Avatar name={firstMember?.name || '?'} size={28} />
          <span className="manage-row-main manage-member-names">{memberSummary(names)}</span>
          <span className="manage-link">管理 ›</span>
        </div>
      </ManageSection>

      <ManageSection title="看板列">
        <div className="manage-row manage-columns" onClick={() => setPage('columns')}>
          <span className="manage-row-main manage-row-sub">
            {columns.map((c) => c.name ?? '').join(' · ')}
          </span>
          <span className="manage-link">列设置 ›</span>
        </div>
      </ManageSection>

      <ManageSection title="归档设置">
        <div className="manage-row manage-auto-archive" onClick={() => setArchivingOpen(true)}>
          <span className="manage-row-label">隐藏的任务自动归档</span>
          <span className="manage-row-value">{`${autoArchiveLabel(project.autoArchive)} ›`}</span>
        </div>
      </ManageSection>

      <ManageSection title="任务类型">
        <div className="manage-row manage-task-kinds" onClick={() => setKindsOpen(true)}>
          <span className="manage-kinds">
            {kinds.map((kind) => (
              <span key={kind} className="manage-kind" style={{ background: kindColor(kind) }}>
                {kind}
              </span>
            ))}
          </span>
          <span className="manage-link">编辑 ›</span>
        </div>
      </ManageSection>

      <ManageSection title={`信息块（${project.notes.length}）`}>
        {project.notes.map((block, index) => (
          <div key={index} className="manage-row manage-note">
            <span className="manage-row-main">
              <div>{block.title || '未命名'}</div>
              <div className="manage-row-sub">{(block.content ?? '').split('\n')[0] || '（空）'}</div>
            </span>
            <span
              className="manage-link"
              role="button"
              onClick={() => setNote({ index, title: block.title ?? '', content: block.content ?? '' })}
            >
              编辑
            </span>
          </div>
        ))}
        <div
          className="manage-row manage-add-row"
          onClick={() => setNote({ index: -1, title: '', content: '' })}
        >
          + 添加信息块
        </div>
      </ManageSection>

      <ManageSection title="项目信息">
        <div className="manage-row manage-icon-row">
          <span className="manage-row-label">项目图标</span>
          <span className="manage-row-main" />
          <span className="manage-icon" onClick={() => fileInput.current?.click()}>
            <ProjectIcon project={project} size={34} radius={9} />
          </span>
          {project.icon && (
            <span
              className="manage-link"
              role="button"
              onClick={() =>
                void update({ icon: null }, '已恢复默认', '操作失败').then((ok) => ok && onChanged())
              }
            >
              恢复
            </span>
          )}
          <span className="manage-link" role="button" onClick={() => fileInput.current?.click()}>
            更换
          </span>
          <input
            ref={fileInput}
            className="manage-icon-file"
            type="file"
            accept="image/*"
            hidden
            onChange={(e) => void chooseIcon(e)}
          />
        </div>
        <div className="manage-row manage-rename" onClick={() => setRenaming(project.name ?? '')}>
          <span className="manage-row-label">项目名称</span>
          <span className="manage-row-value">{project.name}</span>
        </div>
        <div className="manage-row manage-archive">
          <span className="manage-row-label">归档项目</span>
          <span className="manage-row-main" />
          <span className="manage-link" role="button" onClick={() => void toggleArchived()}>
            {project.archived ? '取消归档' : '归档'}
          </span>
        </div>
        {!project.isPersonal && (
          <div className="manage-row manage-delete">
            <span className="manage-row-label danger">删除项目</span>
            <span className="manage-row-main" />
            <span className="manage-link danger" role="button" onClick={() => void removeProject()}>
              删除
            </span>
          </div>
        )}
        {isOwner && !project.isPersonal && (
          <div className="manage-row manage-leave">
            <span className="manage-row-label danger">退出项目</span>
            <span className="manage-row-main" />
            <span className="manage-link danger" role="button" onClick={() => void leave()}>
              退出
            </span>
          </div>
        )}
      </ManageSection>
      <div className="manage-footer-hint">个人默认项目不可删除、不可退出；退出项目仅创建人可见。</div>

      <TextDialog
        visible={renaming !== null}
        title="项目名称"
        value={renaming ?? ''}
        placeholder="项目名称"
        maxLength={20}
        confirmText="保存"
        className="rename-input"
        onChange={setRenaming}
        onConfirm={() => void rename()}
        onClose={() => setRenaming(null)}
      />
      <KindsSheet
        open={kindsOpen}
        projectId={project.id}
        kinds={kinds}
        onClose={() => setKindsOpen(false)}
        onSaved={onChanged}
      />
      <NoteEditor
        projectId={project.id}
        notes={project.notes}
        edited={note}
        onClose={() => setNote(null)}
        onSaved={onChanged}
      />
      <OverlayBack open={archivingOpen} close={() => setArchivingOpen(false)} />
      <Picker
        visible={archivingOpen}
        columns={[AUTO_ARCHIVE_OPTIONS.map((o) => ({ label: o.label, value: o.value }))]}
        value={[
          project.autoArchive && AUTO_ARCHIVE_OPTIONS.some((o) => o.value === project.autoArchive)
            ? project.autoArchive
            : 'never',
        ]}
        onClose={() => setArchivingOpen(false)}
        onConfirm={(value) => {
          const chosen = String(value[0] ?? 'never');
          void update({ autoArchive: chosen }, '已保存', '保存失败').then((ok) => ok && onChanged());
        }}
      />
    </ManageFrame>
  );
}
