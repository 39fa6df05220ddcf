import { Input, Popup, Toast } from 'antd-mobile';
import { useState } from 'react';
import type { ChecklistBody, ChecklistTemplate } from '../../../api/checkin/types';
import { useKeyboardInset } from '../../../behaviours/KeyboardInset';
import { CHECKLIST_TITLE_MAX, checkCreateForm, findTemplate, type CreateForm } from './checklistForms';
import { templateName } from './templateOrder';
import '../sheet.css';
import { SheetButtons } from '../SheetButtons';
import './ChecklistSheets.css';

interface ChecklistCreateSheetProps {
  open: boolean;
  form: CreateForm;
  templates: ChecklistTemplate[] | null;
  onChange: (form: CreateForm) => void;
  onPickTemplate: () => void;
  onClose: () => void;
  /** Resolves true when created. */
  onCreate: (body: ChecklistBody) => Promise<boolean>;
}

/** "新建检查清单": a title and, optionally, the template to start from. */
export function ChecklistCreateSheet({
  open,
  form,
  templates,
  onChange,
  onPickTemplate,
  onClose,
  onCreate,
}: ChecklistCreateSheetProps) {
  const inset = useKeyboardInset();
  const [busy, setBusy] = useState(false);
  const chosen = findTemplate(templates, form.templateId);

  const create = async () => {
    const check = checkCreateForm(form, chosen);
    if (!check.ok) {
      Toast.show({ content: check.message });
      return;
    }
    setBusy(true);
    try {
      await onCreate(check.body);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Popup
      visible={open}
      onMaskClick={onClose}
      bodyStyle={{ borderTopLeftRadius: 12, borderTopRightRadius: 12, paddingBottom: inset }}
    >
      <div className="checkin-sheet" role="dialog" aria-label="新建检查清单">
        <div className="checkin-sheet-title">新建检查清单</div>
        <div className="checkin-sheet-label">名称</div>
        <Input
          className="checkin-sheet-input"
          placeholder="例如：出差 · 杭州"
          maxLength={CHECKLIST_TITLE_MAX}
          value={form.title}
          onChange={(title) => onChange({ ...form, title })}
        />
        <div className="checkin-sheet-label">模板</div>
        <div className="create-template-row" role="button" onClick={onPickTemplate}>
          {chosen ? (
            <>
              <span>{templateName(chosen)}</span>
              <span className="create-template-count">{chosen.items.length} 项</span>
            </>
          ) : (
            <span className="create-template-none">不使用模板（空白清单）</span>
          )}
          <span className="create-template-arrow">›</span>
        </div>
        <SheetButtons confirmText="创建" busy={busy} onConfirm={create} onCancel={onClose} />
      </div>
    </Popup>
  );
}
