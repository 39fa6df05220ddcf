// The column settings: order, names, status bindings and retention of the
// project's board columns, on a working copy (see columnDraft.ts).
import { Button, Dialog, Toast } from 'antd-mobile';
import { useRef, useState } from 'react';
import { columnApi, MAX_COLUMNS, type BoardColumn } from '../../../api/task';
import { toastError } from '../../../behaviours/errorMessage';
import { RETENTION_LABEL, RETENTION_OPTIONS, STATUS_LABEL, STATUS_OPTIONS } from '../../../lib/task';
import {
  columnChanges,
  draftColumns,
  draftOf,
  fallbackColumn,
  moveColumn,
  writeColumnChanges,
  type DraftColumn,
} from './columnDraft';
import { ManageFrame, ManageSection } from './ManageFrame';
import { TextDialog } from './TextDialog';

interface Props {
  projectId: string;
  columns: readonly BoardColumn[];
  /** Back to the main page. */
  onBack(): void;
  /** Something was written. */
  onChanged(): void;
}

export function ColumnSettings({ projectId, columns, onBack, onChanged }: Props) {
  const [draft, setDraft] = useState<DraftColumn[]>(() => draftColumns(columns));
  // What each column was when the page opened, or when it was added here.
  const baseline = useRef(new Map(draftColumns(columns).map((c) => [c.id, c])));
  const [naming, setNaming] = useState<{ id: string; name: string } | null>(null);
  const [saving, setSaving] = useState(false);

  const edit = (id: string, patch: Partial<DraftColumn>) =>
    setDraft((list) => list.map((c) => (c.id === id ? { ...c, ...patch } : c)));

  const move = (index: number, delta: -1 | 1) => {
    const next = moveColumn(draft, index, delta);
    if (!next) return;
    setDraft(next);
    // Written at once; a failure leaves the copy as moved.
    columnApi
      .order(
        projectId,
        next.map((c) => c.id),
      )
      .then(onChanged, (e: unknown) => toastError(e, '排序保存失败'));
  };

  const add = async () => {
    if (draft.length >= MAX_COLUMNS) {
      Toast.show({ content: `最多 ${MAX_COLUMNS} 列` });
      return;
    }
    try {
      const { item } = await columnApi.add(projectId, { name: `新列 ${draft.length + 1}` });
      const added = draftOf(item);
      baseline.current.set(added.id, added);
      setDraft((list) => [...list, added]);
      onChanged();
    } catch (e) {
      toastError(e, '添加失败');
    }
  };

  const remove = async (index: number) => {
    const column = draft[index];
    const fallback = fallbackColumn(draft, index);
    if (!fallback) {
      Toast.show({ content: '至少保留一列' });
      return;
    }
    const confirmed = await Dialog.confirm({
      content: `删除「${column.name}」？其中的任务将迁移到「${fallback.name}」，其状态会按目标列的绑定重新确定。`,
      confirmText: '删除',
      cancelText: '取消',
    });
    if (!confirmed) return;
    try {
      await columnApi.remove(column.id, fallback.id);
      setDraft((list) => list.filter((c) => c.id !== column.id));
      Toast.show({ content: '已删除' });
      onChanged();
    } catch (e) {
      toastError(e, '删除失败');
    }
  };

  const confirmName = () => {
    if (!naming) return;
    const name = naming.name.trim();
    if (name === '') {
      Toast.show({ content: '列名不能为空' });
      return;
    }
    if (draft.some((c) => c.id !== naming.id && c.name === name)) {
      Toast.show({ content: '列名已存在' });
      return;
    }
    edit(naming.id, { name });
    setNaming(null);
  };

  const save = async () => {
    if (saving) return;
    setSaving(true);
    const outcome = await writeColumnChanges(columnChanges(draft, baseline.current), (id, body) =>
      columnApi.update(id, body),
    );
    setSaving(false);
    if (outcome.failed) {
      toastError(outcome.error, '保存失败');
      if (outcome.written > 0) onChanged();
      return;
    }
    Toast.show({ content: '已保存' });
    onBack();
    onChanged();
  };

  const saveButton = (
    <Button size="mini" color="primary" disabled={saving} onClick={() => void save()}>
      {saving ? '保存中…' : '保存'}
    </Button>
  );

  return (
    <ManageFrame title="列设置" onBack={onBack} action={saveButton} className="column-settings">
      <div className="manage-hint">
        调整列顺序会影响「改状态时自动归位」的目标列（取第一个绑定该状态的列）。
      </div>
      <ManageSection title="列与状态绑定">
        {draft.map((column, index) => (
          <div key={column.id} className="manage-row column-row" data-column={column.name}>
            <span className="column-moves">
              <button
                type="button"
                className="column-move"
                aria-label="上移"
                disabled={index === 0}
                onClick={() => move(index, -1)}
              >
                ↑
              </button>
              <button
                type="button"
                className="column-move"
                aria-label="下移"
                disabled={index === draft.length - 1}
                onClick={() => move(index, 1)}
              >
                ↓
              </button>
            </span>
            <span className="column-name" onClick={() => setNaming({ id: column.id, name: column.name })}>
              {column.name}
            </span>
            <select
              className={`column-select column-binding${column.boundStatus ? '' : ' unbound'}`}
              aria-label={`${column.name} 绑定状态`}
              value={column.boundStatus ?? ''}
              onChange={(e) => edit(column.id, { boundStatus: e.target.value || null })}
            >
              <option value="">不绑定状态</option>
              {STATUS_OPTIONS.map((status) => (
                <option key={status} value={status}>
                  {STATUS_LABEL[status]}
                </option>
              ))}
            </select>
            <span className="column-delete" role="button" onClick={() => void remove(index)}>
              删
            </span>
          </div>
        ))}
      </ManageSection>
      <div className="column-add-line">
        <Button size="mini" onClick={() => void add()}>
          + 新增列
        </Button>
        <span>{`当前 ${draft.length} / ${MAX_COLUMNS} 列`}</span>
      </div>
      <ManageSection title="已完成任务保留">
        {draft.map((column) => (
          <div key={column.id} className="manage-row column-row">
            <span className="column-name">{column.name}</span>
            <select
              className="column-select column-retention"
              aria-label={`${column.name} 保留`}
              value={column.retention ?? 'forever'}
              onChange={(e) => edit(column.id, { retention: e.target.value })}
            >
              {RETENTION_OPTIONS.map((option) => (
                <option key={option} value={option}>
                  {RETENTION_LABEL[option]}
                </option>
              ))}
            </select>
          </div>
        ))}
      </ManageSection>
      <div className="manage-hint">
        保留选项：永不显示 / 当天 / 3 天 / 本周 / 本月 / 永久显示。
        <br />
        仅影响已完成任务；未完成任务始终展示。列表与看板按同一规则过滤。
      </div>
      <div className="manage-sheet-buttons">
        <Button block color="primary" disabled={saving} onClick={() => void save()}>
          保存
        </Button>
        <Button block fill="none" onClick={onBack}>
          取消
        </Button>
      </div>
      <TextDialog
        visible={naming !== null}
        title="列名"
        value={naming?.name ?? ''}
        maxLength={20}
        confirmText="确定"
        className="column-name-input"
        onChange={(name) => setNaming((n) => (n ? { ...n, name } : n))}
        onConfirm={confirmName}
        onClose={() => setNaming(null)}
      />
    </ManageFrame>
  );
}
