import { Popup } from 'antd-mobile';
import type { ChecklistTemplate } from '../../../api/checkin/types';
import { templateName } from './templateOrder';
import './ChecklistSheets.css';

interface TemplatePickerProps {
  open: boolean;
  templates: ChecklistTemplate[] | null;
  /** The form's choice; empty for none. */
  chosenId: string;
  onChoose: (templateId: string) => void;
  onClose: () => void;
}

/** "选择模板": no template, then every template in name order. */
export function TemplatePicker({ open, templates, chosenId, onChoose, onClose }: TemplatePickerProps) {
  const entry = (id: string) => (id === chosenId ? 'picker-entry chosen' : 'picker-entry');
  return (
    <Popup
      visible={open}
      position="right"
      onMaskClick={onClose}
      bodyStyle={{ width: 'min(78vw, 340px)', height: '100%' }}
    >
      <div className="picker" role="dialog" aria-label="选择模板">
        <div className="picker-head">
          <span className="picker-title">选择模板</span>
          <span className="picker-close" role="button" aria-label="关闭" onClick={onClose}>
            ×
          </span>
        </div>
        <div className="picker-hint">按名称字母顺序排列</div>
        <div className="picker-list">
          <div className={entry('')} role="button" onClick={() => onChoose('')}>
            <span>不使用模板</span>
            <span className="picker-side">空白清单</span>
          </div>
          {templates?.map((template) => (
            <div
              key={template.id}
              className={entry(String(template.id))}
              role="button"
              onClick={() => onChoose(String(template.id))}
            >
              <span>
                {templateName(template)}
                {template.builtin && <span className="picker-builtin">预置</span>}
              </span>
              <span className="picker-side">{template.items.length} 项</span>
            </div>
          ))}
          {templates?.length === 0 && <div className="picker-empty">还没有可用模板</div>}
        </div>
      </div>
    </Popup>
  );
}
