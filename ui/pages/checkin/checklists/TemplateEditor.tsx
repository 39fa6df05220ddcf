import { Button, Input, Popup, Toast } from 'antd-mobile';
import { useState } from 'react';
import type { TemplateBody } from '../../../api/checkin/types';
import { useKeyboardInset } from '../../../behaviours/KeyboardInset';
import { checkTemplateDraft, ITEM_TITLE_MAX, TEMPLATE_NAME_MAX, type TemplateDraft } from './checklistForms';
import '../sheet.css';
import { SheetButtons } from '../SheetButtons';
import './ChecklistSheets.css';

interface TemplateEditorProps {
  /** The template being edited; null when closed. */
  draft: TemplateDraft | null;
  onChange: (draft: TemplateDraft) => void;
  onClose: () => void;
  /** Resolves true when saved. */
  onSave: (id: number | string | undefined, body: TemplateBody) => Promise<boolean>;
}

/** "编辑模板" / "新建模板": a name and numbered rows of items. */
export function TemplateEditor({ draft, onChange, onClose, onSave }: TemplateEditorProps) {
  const inset = useKeyboardInset();
  const [saving, setSaving] = useState(false);

  const save = async () => {
    if (!draft) return;
    const check = checkTemplateDraft(draft);
    if (!check.ok) {
      Toast.show({ content: check.message });
      return;
    }
    setSaving(true);
    try {
      await onSave(draft.id, check.body);
    } finally {
      setSaving(false);
    }
  };

  const setRow = (index: number, title: string) =>
    draft &&
    onChange({ ...draft, items: draft.items.map((item, i) => (i === index ? { ...item, title } : item)) });

  return (
    <Popup
      visible={draft !== null}
      onMaskClick={onClose}
      bodyStyle={{
        borderTopLeftRadius: 12,
        borderTopRightRadius: 12,
        maxHeight: '82vh',
        overflowY: 'auto',
        paddingBottom: inset,
      }}
    >
      {draft && (
        <div
          className="checkin-sheet"
          role="dialog"
          aria-label={draft.id !== undefined ? '编辑模板' : '新建模板'}
        >
          <div className="checkin-sheet-title">{draft.id !== undefined ? '编辑模板' : '新建模板'}</div>
          <div className="checkin-sheet-label">模板名称</div>
          <Input
            className="checkin-sheet-input"
            placeholder="例如：出差 / 露营"
            maxLength={TEMPLATE_NAME_MAX}
            value={draft.name}
            onChange={(name) => onChange({ ...draft, name })}
          />
          <div className="checkin-sheet-label">检查项（{draft.items.length}）</div>
          {draft.items.map((item, index) => (
            <div key={index} className="editor-row">
              <span className="editor-row-number">{index + 1}</span>
              <Input
                className="checkin-sheet-input editor-row-input"
                placeholder="检查项内容"
                maxLength={ITEM_TITLE_MAX}
                value={item.title}
                onChange={(title) => setRow(index, title)}
              />
              <span
                className="editor-row-remove"
                role="button"
                aria-label={`删除第 ${index + 1} 项`}
                onClick={() => onChange({ ...draft, items: draft.items.filter((_, i) => i !== index) })}
              >
                ×
              </span>
            </div>
          ))}
          <Button
            block
            fill="outline"
            size="small"
            className="editor-add"
            onClick={() => onChange({ ...draft, items: [...draft.items, { title: '', note: '' }] })}
          >
            + 添加检查项
          </Button>
          <SheetButtons confirmText="保存" busy={saving} onConfirm={save} onCancel={onClose} />
        </div>
      )}
    </Popup>
  );
}
