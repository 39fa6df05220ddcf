import { Button, Input } from 'antd-mobile';
import type { Checklist, ChecklistItem } from '../../../api/checkin/types';
import { Celebrate } from '../../../components/Celebrate';
import { ITEM_TITLE_MAX } from './checklistForms';
import './ChecklistCard.css';

export const CHECKLIST_GREEN = '#00b578';

interface ChecklistCardProps {
  list: Checklist;
  open: boolean;
  burst: number;
  draft: string;
  onToggleOpen: () => void;
  onDraftChange: (text: string) => void;
  onAddItem: () => void;
  onToggleItem: (item: ChecklistItem) => void;
  onRemoveItem: (item: ChecklistItem) => void;
  onTickAll: (done: boolean) => void;
  onDuplicate: () => void;
  onSaveAsTemplate: () => void;
  onToggleArchived: () => void;
  onRemove: () => void;
}

/** A checklist: its head with progress, and when open its items and actions. */
export function ChecklistCard(props: ChecklistCardProps) {
  const { list, open } = props;
  return (
    <section className={list.completed ? 'checklist-card completed' : 'checklist-card'}>
      <div className="checklist-head" role="button" aria-expanded={open} onClick={props.onToggleOpen}>
        <span className="checklist-title">{list.title}</span>
        {list.scene && <span className="checklist-scene">{list.scene}</span>}
        <span className="checklist-bar">
          <span className="checklist-bar-fill" style={{ width: `${Math.round(list.percent * 100)}%` }} />
        </span>
        <span className="checklist-count">
          {list.done}/{list.total}
        </span>
        <span className={open ? 'checklist-arrow open' : 'checklist-arrow'}>›</span>
      </div>
      {open && (
        <div className="checklist-body">
          {list.items.map((item) => (
            <div key={item.id} className={item.done ? 'checklist-item done' : 'checklist-item'}>
              <span
                className="checklist-box"
                role="checkbox"
                aria-checked={item.done}
                aria-label={item.title}
                onClick={() => props.onToggleItem(item)}
              >
                {item.done && '✓'}
              </span>
              <div className="checklist-item-text" onClick={() => props.onToggleItem(item)}>
                <div className="checklist-item-title">{item.title}</div>
                {item.note && <div className="checklist-item-note">{item.note}</div>}
              </div>
              <span
                className="checklist-item-remove"
                role="button"
                aria-label={`删除 ${item.title}`}
                onClick={() => props.onRemoveItem(item)}
              >
                ×
              </span>
            </div>
          ))}
          <div className="checklist-add">
            <Input
              className="checklist-add-input"
              placeholder="添加检查项"
              maxLength={ITEM_TITLE_MAX}
              value={props.draft}
              onChange={props.onDraftChange}
              onEnterPress={props.onAddItem}
            />
            <Button size="small" color="primary" onClick={props.onAddItem}>
              添加
            </Button>
          </div>
          <div className="checklist-links">
            <a onClick={() => props.onTickAll(true)}>全选</a>
            <a onClick={() => props.onTickAll(false)}>全不选</a>
            <a onClick={props.onDuplicate}>复制</a>
            <a onClick={props.onSaveAsTemplate}>存为模板</a>
            <a onClick={props.onToggleArchived}>{list.archived ? '恢复' : '归档'}</a>
            <a className="danger" onClick={props.onRemove}>
              删除
            </a>
          </div>
        </div>
      )}
      <Celebrate fire={props.burst} color={CHECKLIST_GREEN} />
    </section>
  );
}
