import { describe, expect, it } from 'vitest';
import type { Checklist, ChecklistTemplate } from '../../../api/checkin/types';
import { checkCreateForm, checkTemplateDraft } from './checklistForms';
import { toggledItem, withAllDone, withItemAdded, withoutItem } from './checklistProgress';
import { sortTemplatesByName } from './templateOrder';

function list(done: boolean[]): Checklist {
  return {
    id: 1,
    title: '露营',
    scene: '',
    archived: false,
    items: done.map((d, i) => ({ id: i + 1, title: `物品${i + 1}`, note: '', done: d })),
    total: -1,
    done: -1,
    percent: -1,
    completed: false,
  };
}

const progress = (l: Checklist) => [l.total, l.done, l.percent, l.completed];

describe('progress', () => {
  it.each<[string, Checklist, (number | boolean)[]]>([
    ['ticking the last open item completes the list', toggledItem(list([true, false]), 2), [2, 2, 1, true]],
    ['unticking an item', toggledItem(list([true, true]), 1), [2, 1, 0.5, false]],
    ['deleting the only open item completes the list', withoutItem(list([true, false]), 2), [1, 1, 1, true]],
    [
      'deleting every item leaves an empty list that is not completed',
      withoutItem(list([true]), 1),
      [0, 0, 0, false],
    ],
    [
      'adding an item to a completed list',
      withItemAdded(list([true]), { id: 9, title: '雨衣', note: '', done: false }),
      [2, 1, 0.5, false],
    ],
    ['ticking all', withAllDone(list([false, true, false]), true), [3, 3, 1, true]],
    ['unticking all', withAllDone(list([true, true]), false), [2, 0, 0, false]],
    ['ticking all of nothing', withAllDone(list([]), true), [0, 0, 0, false]],
  ])('%s', (_, changed, expected) => {
    expect(progress(changed)).toEqual(expected);
  });
});

describe('template order', () => {
  const named = (...names: string[]) =>
    names.map((name, id) => ({ id, name, scene: '', builtin: false, items: [] }) as ChecklistTemplate);

  it.each([
    [
      ['出差 10', '出差 9', '出差 2'],
      ['出差 2', '出差 9', '出差 10'],
    ],
    [
      ['b', 'A', 'a', 'B'],
      ['A', 'a', 'b', 'B'],
    ], // equal letters keep their order
    [
      ['露营', '出差', '周末'],
      ['出差', '露营', '周末'],
    ], // chu, lu, zhou
    [
      ['Éte', 'ete', 'Ete'],
      ['Éte', 'ete', 'Ete'],
    ],
  ])('sorts %j as %j', (names, sorted) => {
    expect(sortTemplatesByName(named(...names)).map((t) => t.name)).toEqual(sorted);
  });

  it('falls back to the title when there is no name', () => {
    const templates = [
      { id: 1, name: '', title: '乙', scene: '', builtin: false, items: [] },
      { id: 2, name: '甲', scene: '', builtin: false, items: [] },
    ];
    expect(sortTemplatesByName(templates).map((t) => t.id)).toEqual([2, 1]);
  });
});

describe('creation form', () => {
  const travel = { id: 7, name: '出差', scene: '差旅', builtin: true, items: [] };

  it.each([
    [
      'with a template that has a scene',
      { title: ' 杭州 ', templateId: '7' },
      travel,
      { title: '杭州', scene: '差旅', templateId: '7' },
    ],
    ['without a template', { title: '杭州', templateId: '' }, undefined, { title: '杭州', scene: '' }],
    [
      'with a template without a scene',
      { title: '杭州', templateId: '7' },
      { ...travel, scene: '' },
      { title: '杭州', scene: '', templateId: '7' },
    ],
  ])('%s', (_, form, chosen, body) => {
    const check = checkCreateForm(form, chosen);
    expect(check.ok && check.body).toStrictEqual(body);
  });

  it('needs a title', () => {
    expect(checkCreateForm({ title: '  ', templateId: '' }, undefined)).toEqual({
      ok: false,
      message: '请填写清单名称',
    });
  });
});

describe('template editor', () => {
  it.each([
    [{ name: ' ', items: [{ title: 'a', note: '' }] }, '请填写模板名称'],
    [{ name: '一'.repeat(21), items: [{ title: 'a', note: '' }] }, '模板名称不能超过 20 个字'],
    [
      {
        name: '出差',
        items: [
          { title: '  ', note: '' },
          { title: '', note: 'x' },
        ],
      },
      '模板至少需要一个检查项',
    ],
  ])('refuses %j', (draft, message) => {
    expect(checkTemplateDraft(draft)).toEqual({ ok: false, message });
  });

  it('trims the name and rows, drops empty rows and keeps notes', () => {
    const check = checkTemplateDraft({
      id: 3,
      name: ' 出差 ',
      items: [
        { title: ' 充电器 ', note: '两个' },
        { title: ' ', note: '' },
        { title: '身份证', note: '' },
      ],
    });
    expect(check).toEqual({
      ok: true,
      body: {
        name: '出差',
        items: [
          { title: '充电器', note: '两个' },
          { title: '身份证', note: '' },
        ],
      },
    });
  });
});
