// Checklists, their items and templates on the backend.
import { api } from '../client';
import { segment, withQuery } from './query';
import type { Checklist, ChecklistBody, ChecklistItem, ChecklistTemplate, TemplateBody } from './types';

/** The GET paths of the reads, for looking up their cached answers. */
export const checklistPaths = {
  /** `archived` is always sent: 1 for archived lists, 0 for active ones. */
  lists: (archived: boolean) => withQuery('/checklists', { archived: archived ? 1 : 0 }),
  templates: '/checklists/templates',
};

export const checklistApi = {
  lists: (archived: boolean) => api<{ items: Checklist[] }>(checklistPaths.lists(archived)),
  list: (id: number) => api<{ item: Checklist }>(`/checklists/${segment(id)}`),
  create: (body: ChecklistBody) => api('/checklists', { method: 'POST', body }),
  update: (id: number, body: { archived: boolean }) =>
    api(`/checklists/${segment(id)}`, { method: 'PUT', body }),
  remove: (id: number) => api(`/checklists/${segment(id)}`, { method: 'DELETE' }),
  duplicate: (id: number) => api(`/checklists/${segment(id)}/duplicate`, { method: 'POST', body: {} }),
  addItem: (id: number, body: { title: string }) =>
    api<{ item: ChecklistItem }>(`/checklists/${segment(id)}/items`, { method: 'POST', body }),
  updateItem: (itemId: number, body: { done: boolean }) =>
    api(`/checklists/items/${segment(itemId)}`, { method: 'PUT', body }),
  removeItem: (itemId: number) => api(`/checklists/items/${segment(itemId)}`, { method: 'DELETE' }),
  checkAll: (id: number, done: boolean) =>
    api<{ item: Checklist }>(`/checklists/${segment(id)}/check-all`, { method: 'POST', body: { done } }),
  templates: () => api<{ items: ChecklistTemplate[] }>(checklistPaths.templates),
  template: (id: number | string) => api<{ item: ChecklistTemplate }>(`/checklists/templates/${segment(id)}`),
  createTemplate: (body: TemplateBody) => api('/checklists/templates', { method: 'POST', body }),
  updateTemplate: (id: number | string, body: TemplateBody) =>
    api(`/checklists/templates/${segment(id)}`, { method: 'PUT', body }),
  removeTemplate: (id: number | string) => api(`/checklists/templates/${segment(id)}`, { method: 'DELETE' }),
};
