import { Button, Segmented } from 'antd-mobile';
import { useState } from 'react';
import { checklistPaths } from '../../../api/checkin/checklistApi';
import { ErrorBanner } from '../../../components/ErrorBanner';
import { LoadingLine } from '../../../components/LoadingLine';
import { OfflineDataAge } from '../../../components/OfflineDataAge';
import { lazySheet } from '../../../components/lazySheet';
import { ChecklistCard } from './ChecklistCard';
import {
  draftFromTemplate,
  EMPTY_CREATE_FORM,
  NEW_TEMPLATE_DRAFT,
  type CreateForm,
  type TemplateDraft,
} from './checklistForms';
import { TemplateCard } from './TemplateCard';
import { useChecklists, type Section } from './useChecklists';
import './ChecklistsView.css';

const ChecklistCreateSheet = lazySheet(
  () => import('./ChecklistCreateSheet').then((module) => module.ChecklistCreateSheet),
  (props) => props.open,
  (props) => ({ ...props, open: false }),
);
const TemplatePicker = lazySheet(
  () => import('./TemplatePicker').then((module) => module.TemplatePicker),
  (props) => props.open,
  (props) => ({ ...props, open: false }),
);
const TemplateEditor = lazySheet(
  () => import('./TemplateEditor').then((module) => module.TemplateEditor),
  (props) => props.draft !== null,
  (props) => ({ ...props, draft: null }),
);

const SECTIONS: { label: string; value: Section }[] = [
  { label: '进行中', value: 'active' },
  { label: '已归档', value: 'archived' },
  { label: '模板', value: 'template' },
];

/** The "清单" view: active and archived checklists, and the templates. */
export function ChecklistsView() {
  const model = useChecklists();
  const { section, lists, templates } = model;
  const [openId, setOpenId] = useState<number | null>(null);
  const [drafts, setDrafts] = useState<Record<number, string>>({});
  const [createForm, setCreateForm] = useState<CreateForm>(EMPTY_CREATE_FORM);
  const [createOpen, setCreateOpen] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [editing, setEditing] = useState<TemplateDraft | null>(null);

  const startCreate = (templateId = '') => {
    setCreateForm({ title: '', templateId });
    setCreateOpen(true);
  };

  return (
    <div className="checklists-view">
      <OfflineDataAge
        paths={
          section === 'template' ? checklistPaths.templates : checklistPaths.lists(section === 'archived')
        }
      />
      <div className="checklists-head">
        <Segmented
          options={SECTIONS}
          value={section}
          onChange={(value) => model.setSection(value as Section)}
        />
        {section === 'template' ? (
          <Button size="small" color="primary" onClick={() => setEditing(NEW_TEMPLATE_DRAFT)}>
            + 新建模板
          </Button>
        ) : (
          <Button size="small" color="primary" onClick={() => startCreate()}>
            + 新建
          </Button>
        )}
      </div>

      {section !== 'template' && (
        <>
          <ErrorBanner text={model.error} onRetry={model.retry} />
          {lists === null && !model.error && <LoadingLine />}
          {lists?.length === 0 &&
            (section === 'archived' ? (
              <div className="checklists-empty">暂无归档清单</div>
            ) : (
              <div className="checklists-empty">
                <div>还没有检查清单</div>
                <Button size="small" color="primary" onClick={() => startCreate()}>
                  新建清单
                </Button>
              </div>
            ))}
          {lists?.map((list) => (
            <ChecklistCard
              key={list.id}
              list={list}
              open={openId === list.id}
              burst={model.bursts[list.id] ?? 0}
              draft={drafts[list.id] ?? ''}
              onToggleOpen={() => setOpenId((id) => (id === list.id ? null : list.id))}
              onDraftChange={(text) => setDrafts((all) => ({ ...all, [list.id]: text }))}
              onAddItem={async () => {
                if (await model.addItem(list, drafts[list.id] ?? '')) {
                  setDrafts((all) => ({ ...all, [list.id]: '' }));
                }
              }}
              onToggleItem={(item) => model.toggleItem(list, item)}
              onRemoveItem={(item) => model.removeItem(list, item)}
              onTickAll={(done) => model.tickAll(list, done)}
              onDuplicate={() => model.duplicate(list)}
              onSaveAsTemplate={() => model.saveAsTemplate(list)}
              onToggleArchived={() => model.toggleArchived(list)}
              onRemove={() => model.removeList(list)}
            />
          ))}
        </>
      )}

      {section === 'template' &&
        (templates === null ? (
          <LoadingLine />
        ) : templates.length === 0 ? (
          <div className="checklists-empty">
            <div>还没有模板</div>
            <Button size="small" color="primary" onClick={() => setEditing(NEW_TEMPLATE_DRAFT)}>
              创建第一个模板
            </Button>
          </div>
        ) : (
          templates.map((template) => (
            <TemplateCard
              key={template.id}
              template={template}
              onCreateFrom={() => startCreate(String(template.id))}
              onEdit={() => setEditing(draftFromTemplate(template))}
              onRemove={() => model.removeTemplate(template)}
            />
          ))
        ))}

      <ChecklistCreateSheet
        open={createOpen}
        form={createForm}
        templates={templates}
        onChange={setCreateForm}
        onPickTemplate={() => setPickerOpen(true)}
        onClose={() => setCreateOpen(false)}
        onCreate={async (body) => {
          const created = await model.create(body);
          if (created) {
            setCreateOpen(false);
            setCreateForm(EMPTY_CREATE_FORM);
          }
          return created;
        }}
      />
      <TemplatePicker
        open={pickerOpen}
        templates={templates}
        chosenId={createForm.templateId}
        onChoose={(templateId) => {
          setCreateForm((form) => ({ ...form, templateId }));
          setPickerOpen(false);
        }}
        onClose={() => setPickerOpen(false)}
      />
      <TemplateEditor
        draft={editing}
        onChange={setEditing}
        onClose={() => setEditing(null)}
        onSave={async (id, body) => {
          const saved = await model.saveTemplate(id, body);
          if (saved) setEditing(null);
          return saved;
        }}
      />
    </div>
  );
}
