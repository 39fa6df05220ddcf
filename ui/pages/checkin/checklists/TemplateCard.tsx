import type { ChecklistTemplate } from '../../../api/checkin/types';
import { templateName } from './templateOrder';
import './TemplateCard.css';

export const TEMPLATE_CHIPS = 4;

interface TemplateCardProps {
  template: ChecklistTemplate;
  onCreateFrom: () => void;
  onEdit: () => void;
  onRemove: () => void;
}

/** A template: name, "预置" for presets, its first items as chips and its actions. */
export function TemplateCard({ template, onCreateFrom, onEdit, onRemove }: TemplateCardProps) {
  const more = template.items.length - TEMPLATE_CHIPS;
  return (
    <section className="template-card">
      <div className="template-head">
        <span className="template-name">{templateName(template)}</span>
        {template.builtin && <span className="template-builtin">预置</span>}
        <span className="template-count">{template.items.length} 项</span>
      </div>
      <div className="template-chips">
        {template.items.slice(0, TEMPLATE_CHIPS).map((item, i) => (
          <span key={i} className="template-chip">
            {item.title}
          </span>
        ))}
        {more > 0 && <span className="template-chip more">+{more}</span>}
      </div>
      <div className="template-links">
        <a onClick={onCreateFrom}>由此新建</a>
        {!template.builtin && (
          <>
            <a onClick={onEdit}>编辑</a>
            <a className="danger" onClick={onRemove}>
              删除
            </a>
          </>
        )}
      </div>
    </section>
  );
}
