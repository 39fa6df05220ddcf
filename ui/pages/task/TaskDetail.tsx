// The detail sheet of one task or sub-task: every field, its column, its
// level, its sub-tasks. Nothing changes on screen before the database answers.
import { ActionSheet, Button, DatePicker, Input, Popup, TextArea, Toast } from 'antd-mobile';
import { useEffect, useRef, useState } from 'react';
import { taskApi, type BoardColumn, type TaskItem } from '../../api/task';
import { errorMessage } from '../../behaviours/errorMessage';
import { useKeyboardInset } from '../../behaviours/KeyboardInset';
import { OverlayBack } from '../../behaviours/OverlayBack';
import { Avatar } from '../../components/Avatar';
import { StatusDot } from '../../components/StatusDot';
import { markDay } from '../../components/TaskTags';
import {
  STATUS_LABEL,
  STATUS_OPTIONS,
  isTaskStatus,
  kindColor,
  parseTimePrefix,
  splitTitle,
  type TaskStatus,
} from '../../lib/task';
import { columnsInOrder } from './taskOrder';
import { UserPicker, type PickerMember } from './UserPicker';

export const SUBTASK_MAX = 200;
const SUBTASK_SCROLL_DELAY_MS = 300;

interface Form {
  title: string;
  description: string;
  memberIds: string[];
  assigneeId: string | null;
  status: TaskStatus;
  kind: string | null;
  markDate: string | null;
  tags: string[];
}

export function formOf(task: TaskItem): Form {
  return {
    title: task.title ?? '',
    description: task.description ?? '',
    memberIds: task.members.map((m) => m.userId),
    assigneeId: task.assignee?.id ?? null,
    status: isTaskStatus(task.status) ? task.status : 'todo',
    kind: task.kind || null,
    markDate: task.markDate ? task.markDate.slice(0, 10) : null,
    tags: task.tags,
  };
}

function dayText(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

function dayDate(day: string | null): Date {
  if (!day) return new Date();
  const [y, m, d] = day.split('-').map(Number);
  return new Date(y, m - 1, d);
}

interface Props {
  task: TaskItem | null;
  columns: BoardColumn[];
  members: PickerMember[];
  /** The project view's loaded top-level tasks: the candidates for a parent. */
  tasks: TaskItem[];
  kinds: string[];
  onClose(): void;
  /** Closes the detail and reloads the view. */
  onSaved(): void;
  /** Reloads the view; the detail stays open. */
  onChanged(): void;
}

export function TaskDetail({ task, columns, members, tasks, kinds, onClose, onSaved, onChanged }: Props) {
  const inset = useKeyboardInset();
  const [form, setForm] = useState<Form | null>(null);
  const [subtasks, setSubtasks] = useState<TaskItem[]>([]);
  const [newSub, setNewSub] = useState('');
  const [saving, setSaving] = useState(false);
  const [picker, setPicker] = useState<'assignee' | 'members' | null>(null);
  const [dateOpen, setDateOpen] = useState(false);
  const [parentOpen, setParentOpen] = useState(false);
  const [columnOpen, setColumnOpen] = useState(false);
  const subInput = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!task) return;
    setForm(formOf(task));
    setSubtasks(task.children ?? []);
    setNewSub('');
  }, [task]);

  const open = task !== null && form !== null;
  const edit = (patch: Partial<Form>) => setForm((old) => (old ? { ...old, ...patch } : old));
  const column = task ? columns.find((c) => c.id === task.columnId) : undefined;
  const memberName = (id: string | null) => (id ? (members.find((m) => m.userId === id)?.name ?? id) : '');

  const save = async () => {
    if (!task || !form) return;
    const title = form.title.trim();
    if (title === '') {
      Toast.show({ content: '标题不能为空' });
      return;
    }
    setSaving(true);
    try {
      await taskApi.update(task.id, {
        title,
        description: form.description,
        assigneeId: form.assigneeId,
        memberIds: form.memberIds,
        status: form.status,
        kind: form.kind,
        markDate: form.markDate,
        tags: form.tags,
      });
      Toast.show({ content: '已保存' });
      onSaved();
    } catch (e) {
      Toast.show({ content: errorMessage(e, '保存失败') });
    } finally {
      setSaving(false);
    }
  };

  const changeColumn = async (target: BoardColumn) => {
    if (!task || target.id === task.columnId) return;
    try {
      await taskApi.update(task.id, { columnId: target.id });
      Toast.show({ content: `已移入 ${target.name ?? '目标列'}` });
      onSaved();
    } catch (e) {
      Toast.show({ content: errorMessage(e, '移动失败') });
    }
  };

  const changeParent = async (parentId: string | null) => {
    if (!task) return;
    setParentOpen(false);
    try {
      await taskApi.update(task.id, { parentId });
      Toast.show({ content: parentId ? '已转为子任务' : '已转为顶层任务' });
      onSaved();
    } catch (e) {
      Toast.show({ content: errorMessage(e, '操作失败') });
    }
  };

  const toggleSubtask = async (sub: TaskItem) => {
    try {
      const { item } = await taskApi.update(sub.id, { status: sub.status === 'done' ? 'todo' : 'done' });
      setSubtasks((list) => list.map((s) => (s.id === item.id ? item : s)));
      onChanged();
    } catch (e) {
      Toast.show({ content: errorMessage(e, '操作失败') });
    }
  };

  const addSubtask = async () => {
    if (!task) return;
    const line = newSub.trim();
    if (line === '') return;
    const { markDate, rest } = parseTimePrefix(line);
    const { title, description } = splitTitle(rest);
    if (title === '') return;
    try {
      const { item } = await taskApi.create(task.projectId ?? '', {
        title,
        ...(description ? { description } : {}),
        ...(markDate ? { markDate } : {}),
        parentId: task.id,
      });
      setSubtasks((list) => [...list, item]);
      setNewSub('');
      onChanged();
    } catch (e) {
      Toast.show({ content: errorMessage(e, '添加失败') });
    }
  };

  const isSubtask = Boolean(task?.parentId);
  const parentCandidates = tasks.filter((t) => t.id !== task?.id && (t.children?.length ?? 0) === 0);

  return (
    <>
      <OverlayBack open={task !== null} close={onClose} />
      <Popup
        visible={open}
        onMaskClick={onClose}
        bodyClassName="task-sheet task-detail"
        bodyStyle={{
          maxHeight: `calc(88vh - ${inset}px)`,
          paddingBottom: `calc(var(--safe-bottom) + 20px + ${inset}px)`,
        }}
      >
        {task && form && (
          <>
            <div className="detail-head">
              <div className="detail-title">{task.title}</div>
              <div className="detail-sub">{`${column?.name ?? ''} · ${STATUS_LABEL[isTaskStatus(task.status) ? task.status : 'todo']}`}</div>
            </div>
            <label className="detail-label">标题</label>
            <Input
              className="detail-input"
              maxLength={30}
              value={form.title}
              onChange={(title) => edit({ title })}
            />
            <label className="detail-label">描述</label>
            <TextArea
              className="detail-input"
              rows={2}
              placeholder="补充说明…"
              value={form.description}
              onChange={(description) => edit({ description })}
            />
            <label className="detail-label">状态</label>
            <div className="detail-switch" role="radiogroup">
              {STATUS_OPTIONS.map((status) => (
                <span
                  key={status}
                  role="radio"
                  aria-checked={form.status === status}
                  className={`detail-switch-option${form.status === status ? ' active' : ''}`}
                  onClick={() => edit({ status })}
                >
                  {STATUS_LABEL[status]}
                </span>
              ))}
            </div>
            <div className="detail-row">
              <span className="detail-row-label">时间标记</span>
              <span className="detail-row-value">{form.markDate ? markDay(form.markDate) : '未设置'}</span>
              {form.markDate && (
                <a className="detail-link" onClick={() => edit({ markDate: null })}>
                  清除
                </a>
              )}
              <a className="detail-link" onClick={() => setDateOpen(true)}>
                选择 ›
              </a>
            </div>
            {kinds.length > 0 && (
              <div className="detail-kinds">
                <span className="detail-row-label">类型</span>
                <span
                  className={`kind-chip kind-none${form.kind ? '' : ' active'}`}
                  onClick={() => edit({ kind: null })}
                >
                  无
                </span>
                {kinds.map((kind) => (
                  <span
                    key={kind}
                    className={`kind-chip${form.kind === kind ? ' active' : ''}`}
                    style={{ background: kindColor(kind) }}
                    onClick={() => edit({ kind: form.kind === kind ? null : kind })}
                  >
                    {kind}
                  </span>
                ))}
              </div>
            )}
            <div className="detail-row" onClick={() => setColumnOpen(true)}>
              <span className="detail-row-label">看板列</span>
              <span className="detail-row-value">{column?.name ?? '未分组'}</span>
              <a className="detail-link">更换 ›</a>
            </div>
            <div className="detail-row">
              <span className="detail-row-label">层级</span>
              {isSubtask ? (
                <>
                  <span className="detail-row-value">子任务 · 可转为顶层任务</span>
                  <a className="detail-link" onClick={() => void changeParent(null)}>
                    转为顶层
                  </a>
                </>
              ) : (
                <>
                  <span className="detail-row-value">顶层任务 · 可挂到其他任务下</span>
                  <a className="detail-link" onClick={() => setParentOpen(true)}>
                    转为子任务 ›
                  </a>
                </>
              )}
            </div>
            <div className="detail-row" onClick={() => setPicker('assignee')}>
              <span className="detail-row-label">负责人</span>
              {form.assigneeId ? (
                <Avatar name={memberName(form.assigneeId)} size={22} />
              ) : (
                <span className="avatar avatar-none" style={{ width: 22, height: 22, fontSize: 12 }}>
                  —
                </span>
              )}
              <span className="detail-row-value">
                {form.assigneeId ? memberName(form.assigneeId) : '未指派'}
              </span>
              <a className="detail-link">更换</a>
            </div>
            <div className="detail-row" onClick={() => setPicker('members')}>
              <span className="detail-row-label">任务成员</span>
              <span className="detail-count">{form.memberIds.length}</span>
              <span className={`detail-row-value${form.memberIds.length ? '' : ' muted'}`}>
                {form.memberIds.length ? form.memberIds.map(memberName).join('、') : '未选择成员'}
              </span>
              <a className="detail-link">编辑</a>
            </div>
            <div className="detail-label">
              子任务 <span className="detail-count">{subtasks.length}</span>
            </div>
            {subtasks.map((sub) => (
              <div
                key={sub.id}
                className={`detail-sub-row${sub.status === 'done' ? ' done' : ''}`}
                onClick={() => void toggleSubtask(sub)}
              >
                <span className={`subtask-check${sub.status === 'done' ? ' checked' : ''}`} />
                <span className="detail-sub-title">{sub.title}</span>
                <StatusDot status={sub.status} />
              </div>
            ))}
            <div ref={subInput}>
              <Input
                className="detail-input"
                placeholder="添加子任务，回车确认"
                maxLength={SUBTASK_MAX}
                value={newSub}
                onChange={setNewSub}
                onEnterPress={() => void addSubtask()}
                onFocus={() =>
                  window.setTimeout(
                    () => subInput.current?.scrollIntoView({ block: 'center', behavior: 'smooth' }),
                    SUBTASK_SCROLL_DELAY_MS,
                  )
                }
              />
            </div>
            <Button
              className="detail-save"
              block
              color="primary"
              disabled={saving}
              onClick={() => void save()}
            >
              {saving ? '保存中…' : '保存'}
            </Button>
          </>
        )}
      </Popup>
      {task && form && (
        <>
          <DatePicker
            visible={dateOpen}
            precision="day"
            value={dayDate(form.markDate)}
            onClose={() => setDateOpen(false)}
            onConfirm={(date) => {
              edit({ markDate: dayText(date) });
              setDateOpen(false);
            }}
          />
          <OverlayBack open={columnOpen} close={() => setColumnOpen(false)} />
          <ActionSheet
            visible={columnOpen}
            onClose={() => setColumnOpen(false)}
            cancelText="取消"
            closeOnAction
            actions={columnsInOrder(columns).map((c) => ({
              key: c.id,
              text: c.id === task.columnId ? `${c.name ?? ''} ✓` : (c.name ?? ''),
              onClick: () => void changeColumn(c),
            }))}
          />
          <OverlayBack open={parentOpen} close={() => setParentOpen(false)} />
          <Popup
            visible={parentOpen}
            onMaskClick={() => setParentOpen(false)}
            bodyClassName="task-sheet parent-sheet"
            bodyStyle={{ maxHeight: '70vh' }}
          >
            <div className="task-sheet-title">转为子任务</div>
            <div className="task-sheet-note">选择父任务（仅支持一级；已有子任务的任务不能作为父任务）</div>
            <div className="picker-list">
              {parentCandidates.length === 0 && <div className="picker-empty">没有可选的父任务</div>}
              {parentCandidates.map((candidate) => (
                <div
                  key={candidate.id}
                  className="picker-row"
                  onClick={() => void changeParent(candidate.id)}
                >
                  <span className="picker-name">{candidate.title}</span>
                  <span className="picker-action">选定</span>
                </div>
              ))}
            </div>
            <div className="task-sheet-buttons">
              <Button block fill="none" onClick={() => setParentOpen(false)}>
                取消
              </Button>
            </div>
          </Popup>
          <UserPicker
            visible={picker === 'assignee'}
            title="选择负责人"
            members={members}
            value={form.assigneeId}
            onClose={() => setPicker(null)}
            onConfirm={(assigneeId) => edit({ assigneeId })}
          />
          <UserPicker
            visible={picker === 'members'}
            multiple
            title="选择任务成员"
            members={members}
            value={form.memberIds}
            onClose={() => setPicker(null)}
            onConfirm={(memberIds) => edit({ memberIds })}
          />
        </>
      )}
    </>
  );
}
