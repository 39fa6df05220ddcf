import type { ChecklistTemplate } from '../../../api/checkin/types';

// Chinese by pinyin as used in mainland China; digit runs compare as numbers,
// case and accents are ignored.
const NAME_COLLATOR = new Intl.Collator('zh-Hans-CN', { numeric: true, sensitivity: 'base' });

export function templateName(template: Pick<ChecklistTemplate, 'name' | 'title'>): string {
  return template.name || template.title || '';
}

export function sortTemplatesByName<T extends Pick<ChecklistTemplate, 'name' | 'title'>>(
  templates: readonly T[],
): T[] {
  return [...templates].sort((a, b) => NAME_COLLATOR.compare(templateName(a), templateName(b)));
}
