// The editor of one information block; saving or deleting sends the whole list.
import { Button, Input, Popup, TextArea, Toast } from 'antd-mobile';
import { useEffect, useState } from 'react';
import { projectApi, type NoteBlock } from '../../../api/task';
import { toastError } from '../../../behaviours/errorMessage';
import { useKeyboardInset } from '../../../behaviours/KeyboardInset';
import { OverlayBack } from '../../../behaviours/OverlayBack';

/** The block being edited: its index in the list, −1 for a new one. */
export interface EditedNote {
  index: number;
  title: string;
  content: string;
}

function plain(notes: readonly NoteBlock[]): NoteBlock[] {
  return notes.map((n) => ({ title: n.title ?? '', content: n.content ?? '' }));
}

/** The list to send after saving the edited block; null when it is empty. */
export function notesWith(notes: readonly NoteBlock[], edited: EditedNote): NoteBlock[] | null {
  const block = { title: edited.title.trim(), content: edited.content };
  if (block.title === '' && block.content === '') return null;
  const list = plain(notes);
  if (edited.index >= 0 && edited.index < list.length) list[edited.index] = block;
  else list.push(block);
  return list;
}

export function notesWithout(notes: readonly NoteBlock[], index: number): NoteBlock[] {
  return plain(notes).filter((_, i) => i !== index);
}

interface Props {
  projectId: string;
  notes: readonly NoteBlock[];
  edited: EditedNote | null;
  onClose(): void;
  onSaved(): void;
}

export function NoteEditor({ projectId, notes, edited, onClose, onSaved }: Props) {
  const inset = useKeyboardInset();
  const open = edited !== null;
  const [title, setTitle] = useState('');
  const [content, setContent] = useState('');

  useEffect(() => {
    if (!edited) return;
    setTitle(edited.title);
    setContent(edited.content);
  }, [edited]);

  const send = async (list: NoteBlock[], done: string) => {
    try {
      await projectApi.update(projectId, { notes: list });
      Toast.show({ content: done });
      onClose();
      onSaved();
    } catch (e) {
      toastError(e, '保存失败');
    }
  };

  const save = () => {
    if (!edited) return;
    const list = notesWith(notes, { index: edited.index, title, content });
    if (!list) {
      Toast.show({ content: '请填写标题或内容' });
      return;
    }
    void send(list, '已保存');
  };

  return (
    <>
      <OverlayBack open={open} close={onClose} />
      <Popup
        visible={open}
        onMaskClick={onClose}
        bodyClassName="task-sheet note-editor"
        bodyStyle={{ maxHeight: '86vh', paddingBottom: `calc(var(--safe-bottom) + 16px + ${inset}px)` }}
      >
        <div className="task-sheet-title">{edited && edited.index >= 0 ? '编辑信息块' : '添加信息块'}</div>
        <div className="task-sheet-note">用于记录 Readme 等项目相关长文本，每块独立编辑</div>
        <label className="manage-field-label">标题</label>
        <Input
          className="manage-field note-title"
          placeholder="如：项目说明 / Readme"
          maxLength={50}
          value={title}
          onChange={setTitle}
        />
        <label className="manage-field-label">内容</label>
        <TextArea
          className="manage-field note-content"
          rows={10}
          placeholder="支持多行长文本…"
          value={content}
          onChange={setContent}
        />
        <div className="manage-sheet-buttons">
          <Button block color="primary" onClick={save}>
            保存
          </Button>
          {edited && edited.index >= 0 && (
            <Button
              block
              color="danger"
              fill="outline"
              onClick={() => void send(notesWithout(notes, edited.index), '已删除')}
            >
              删除此信息块
            </Button>
          )}
          <Button block fill="none" onClick={onClose}>
            取消
          </Button>
        </div>
      </Popup>
    </>
  );
}
