// The checklist creation form and the template editor: their checks and the
// bodies they send.
import type {
  ChecklistBody,
  ChecklistTemplate,
  TemplateBody,
  TemplateItem,
} from '../../../api/checkin/types';

export const CHECKLIST_TITLE_MAX = 20;
export const TEMPLATE_NAME_MAX = 20;
export const ITEM_TITLE_MAX = 40;

export type FormCheck<B> = { ok: true; body: B } | { ok: false; message: string };

export interface CreateForm {
  title: string;
  /** Empty for none. */
  templateId: string;
}

export const EMPTY_CREATE_FORM: CreateForm = { title: '', templateId: '' };

export function findTemplate(templates: readonly ChecklistTemplate[] | null, id: string) {
  return id === '' ? undefined : templates?.find((t) => String(t.id) === id);
}

/** The scene comes from the chosen template; `templateId` is sent only when one is chosen. */
export function checkCreateForm(
  form: CreateForm,
  chosen: ChecklistTemplate | undefined,
): FormCheck<ChecklistBody> {
  const title = form.title.trim();
  if (!title) return { ok: false, message: '请填写清单名称' };
  const body: ChecklistBody = { title, scene: chosen?.scene ?? '' };
  if (form.templateId !== '') body.templateId = form.templateId;
  return { ok: true, body };
}

export interface TemplateDraft {
  id?: number | string;
  name: string;
  items: TemplateItem[];
}

export const NEW_TEMPLATE_DRAFT: TemplateDraft = { name: '', items: [{ title: '', note: '' }] };

export function draftFromTemplate(template: ChecklistTemplate): TemplateDraft {
  return {
    id: template.id,
    name: template.name,
    items: template.items.map((item) => ({ title: item.title, note: item.note ?? '' })),
  };
}

/** Trimmed name and rows; rows without a title are dropped, notes kept. */
export function checkTemplateDraft(draft: TemplateDraft): FormCheck<TemplateBody> {
  const name = draft.name.trim();
  const items = draft.items
    .map((item) => ({ title: item.title.trim(), note: item.note ?? '' }))
    .filter((item) => item.title !== '');
  if (!name) return { ok: false, message: '请填写模板名称' };
  if (name.length > TEMPLATE_NAME_MAX) return { ok: false, message: '模板名称不能超过 20 个字' };
  if (items.length === 0) return { ok: false, message: '模板至少需要一个检查项' };
  return { ok: true, body: { name, items } };
}
