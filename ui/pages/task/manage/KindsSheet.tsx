// The task kinds of a project, edited in a sheet and saved as one list.
import { Button, Input, Popup, Toast } from 'antd-mobile';
import { useEffect, useState } from 'react';
import { projectApi } from '../../../api/task';
import { toastError } from '../../../behaviours/errorMessage';
import { useKeyboardInset } from '../../../behaviours/KeyboardInset';
import { OverlayBack } from '../../../behaviours/OverlayBack';
import { cutText, kindColor } from '../../../lib/task';

export const MAX_KIND_INPUT = 20;

/** The list with the typed kind appended, or a reason it is not. */
export function addKind(kinds: readonly string[], typed: string): string[] | 'empty' | 'duplicate' {
  const kind = cutText(typed.trim(), MAX_KIND_INPUT);
  if (kind === '') return 'empty';
  if (kinds.includes(kind)) return 'duplicate';
  return [...kinds, kind];
}

interface Props {
  open: boolean;
  projectId: string;
  kinds: readonly string[];
  onClose(): void;
  onSaved(): void;
}

export function KindsSheet({ open, projectId, kinds, onClose, onSaved }: Props) {
  const inset = useKeyboardInset();
  const [edited, setEdited] = useState<string[]>([]);
  const [typed, setTyped] = useState('');

  useEffect(() => {
    if (!open) return;
    setEdited([...kinds]);
    setTyped('');
    // eslint-disable-next-line react-hooks/exhaustive-deps -- fresh each time the sheet opens, never while editing
  }, [open]);

  const add = () => {
    const next = addKind(edited, typed);
    if (next === 'empty') return;
    if (next === 'duplicate') {
      Toast.show({ content: '该类型已存在' });
      return;
    }
    setEdited(next);
    setTyped('');
  };

  const save = async () => {
    if (edited.length === 0) {
      Toast.show({ content: '至少保留一个任务类型' });
      return;
    }
    try {
      await projectApi.update(projectId, { taskKinds: edited });
      Toast.show({ content: '已保存' });
      onClose();
      onSaved();
    } catch (e) {
      toastError(e, '保存失败');
    }
  };

  return (
    <>
      <OverlayBack open={open} close={onClose} />
      <Popup
        visible={open}
        onMaskClick={onClose}
        bodyClassName="task-sheet kinds-sheet"
        bodyStyle={{ paddingBottom: `calc(var(--safe-bottom) + 16px + ${inset}px)` }}
      >
        <div className="task-sheet-title">任务类型</div>
        <div className="task-sheet-note">任务的分类标签，显示在任务卡片左下角</div>
        <div className="manage-sheet-kinds">
          {edited.map((kind) => (
            <span key={kind} className="manage-kind" style={{ background: kindColor(kind) }}>
              {kind}
              <span
                className="manage-kind-remove"
                role="button"
                aria-label={`删除 ${kind}`}
                onClick={() => setEdited((list) => list.filter((k) => k !== kind))}
              >
                ×
              </span>
            </span>
          ))}
        </div>
        <div className="manage-inline">
          <Input
            className="manage-field kinds-input"
            placeholder="新类型名称"
            maxLength={MAX_KIND_INPUT}
            value={typed}
            onChange={setTyped}
            onEnterPress={add}
          />
          <Button size="small" color="primary" onClick={add}>
            添加
          </Button>
        </div>
        <div className="manage-sheet-buttons">
          <Button block color="primary" onClick={() => void save()}>
            保存
          </Button>
          <Button block fill="none" onClick={onClose}>
            取消
          </Button>
        </div>
      </Popup>
    </>
  );
}
