// The members of a project: add by e-mail, remove others (the owner only),
// leave oneself.
import { Button, Dialog, Toast } from 'antd-mobile';
import { useEffect, useState } from 'react';
import { projectApi, type ProjectDetail, type ProjectMemberEntry } from '../../../api/task';
import { toastError } from '../../../behaviours/errorMessage';
import { Avatar } from '../../../components/Avatar';
import { ManageFrame, ManageSection } from './ManageFrame';
import { TextDialog } from './TextDialog';

export type MemberAction = 'leave' | 'remove' | 'owner' | 'none';

/** What the row of a member offers the current user. */
export function memberAction(
  member: Pick<ProjectMemberEntry, 'userId'>,
  project: Pick<ProjectDetail, 'ownerId' | 'isPersonal'>,
  me: string,
): MemberAction {
  const isMe = me !== '' && member.userId === me;
  if (isMe) return project.isPersonal ? 'none' : 'leave';
  if (member.userId === String(project.ownerId ?? '')) return 'owner';
  return project.isPersonal ? 'none' : 'remove';
}

interface Props {
  project: ProjectDetail;
  me: string;
  onBack(): void;
  onChanged(): void;
  /** The current user left the project. */
  onLeft(): void;
}

export function ProjectMembers({ project, me, onBack, onChanged, onLeft }: Props) {
  const [members, setMembers] = useState<ProjectMemberEntry[]>(project.members);
  const [adding, setAdding] = useState(false);
  const [email, setEmail] = useState('');

  useEffect(() => setMembers(project.members), [project.members]);

  const add = async () => {
    const typed = email.trim();
    if (typed === '') return;
    try {
      await projectApi.addMember(project.id, { email: typed });
      setEmail('');
      setAdding(false);
      Toast.show({ content: '已添加' });
      onChanged();
      onBack();
    } catch (e) {
      toastError(e, '添加失败');
    }
  };

  const removeMember = async (member: ProjectMemberEntry, leaving: boolean) => {
    const confirmed = await Dialog.confirm({
      content: leaving ? '退出该项目？退出后将不再可见。' : `移除成员「${member.name}」？`,
      confirmText: leaving ? '退出' : '移除',
      cancelText: '取消',
    });
    if (!confirmed) return;
    try {
      await projectApi.removeMember(project.id, member.userId);
      setMembers((list) => list.filter((m) => m.userId !== member.userId));
      Toast.show({ content: leaving ? '已退出' : '已移除' });
      if (leaving) {
        onLeft();
        return;
      }
      onChanged();
    } catch (e) {
      toastError(e, leaving ? '退出失败' : '移除失败');
    }
  };

  const addButton = project.isPersonal ? undefined : (
    <Button size="mini" color="primary" onClick={() => setAdding(true)}>
      + 添加
    </Button>
  );

  return (
    <ManageFrame title={project.name ?? ''} onBack={onBack} action={addButton} className="project-members">
      <div className="manage-hint">
        {project.isPersonal
          ? '个人默认项目不可添加成员。'
          : '项目内所有成员权限均等、全读写；负责人与成员只是信息标记，不影响权限。'}
      </div>
      <ManageSection>
        {members.map((member) => {
          const action = memberAction(member, project, me);
          return (
            <div key={member.userId} className="manage-row member-row" data-user={member.userId}>
              <Avatar name={member.name || '?'} size={28} />
              <span className="member-name">
                {member.name}
                {member.userId === me && <span className="member-tag">我</span>}
                {member.userId === String(project.ownerId ?? '') && (
                  <span className="member-tag">创建人</span>
                )}
              </span>
              {action === 'leave' && (
                <span
                  className="manage-link danger"
                  role="button"
                  onClick={() => void removeMember(member, true)}
                >
                  退出
                </span>
              )}
              {action === 'remove' && (
                <span
                  className="manage-link danger"
                  role="button"
                  onClick={() => void removeMember(member, false)}
                >
                  移除
                </span>
              )}
              {action === 'owner' && <span className="manage-link muted">—</span>}
            </div>
          );
        })}
      </ManageSection>
      <div className="manage-hint">
        成员被移出项目后，其担任的负责人 / 成员标记会保留历史并显示为「已退出」，不清空、不报错。
      </div>
      <TextDialog
        visible={adding}
        title="添加成员"
        value={email}
        placeholder="输入成员邮箱"
        confirmText="添加"
        className="member-email-input"
        onChange={setEmail}
        onConfirm={() => void add()}
        onClose={() => setAdding(false)}
      />
    </ManageFrame>
  );
}
