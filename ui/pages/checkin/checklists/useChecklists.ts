// The checklist view's data: the active or archived lists and the
// templates, with every action on them. Answers for the other section's
// lists are dropped when they arrive late, and an action's restore point or
// late success lands only while its section's lists are still shown.
import { Dialog, Toast } from 'antd-mobile';
import { useCallback, useEffect, useRef, useState } from 'react';
import { checklistApi } from '../../../api/checkin/checklistApi';
import type {
  Checklist,
  ChecklistBody,
  ChecklistItem,
  ChecklistTemplate,
  TemplateBody,
} from '../../../api/checkin/types';
import { toastError } from '../../../behaviours/errorMessage';
import { changeOptimistically } from '../../../behaviours/optimistic';
import { readInto, type ReadMode } from '../../../behaviours/readModes';
import { useRefreshOnVisible } from '../../../behaviours/RefreshOnVisible';
import { useShownState } from '../../../behaviours/useShownState';
import {
  changeList,
  toggledItem,
  withAllDone,
  withItemAdded,
  withoutItem,
  withProgress,
} from './checklistProgress';
import { templateName, sortTemplatesByName } from './templateOrder';

export type Section = 'active' | 'archived' | 'template';

export function useChecklists() {
  const [section, setSection] = useState<Section>('active');
  const archived = section === 'archived';
  const [lists, setLists, readLists] = useShownState<Checklist[] | null>(null);
  const [error, setError] = useState('');
  const [templates, setTemplates] = useState<ChecklistTemplate[] | null>(null);
  const [bursts, setBursts] = useState<Record<number, number>>({});

  const shownArchived = useRef(archived);
  shownArchived.current = archived;

  const loadLists = useCallback(
    (mode: ReadMode, wanted = shownArchived.current) => {
      const stillShown = () => shownArchived.current === wanted;
      if (mode === 'normal') setLists(null);
      return readInto({
        mode,
        fetch: () => checklistApi.lists(wanted),
        apply: (answer) => stillShown() && setLists(answer.items.map(withProgress)),
        setError: (text) => stillShown() && setError(text),
      });
    },
    [setLists],
  );

  /** A failed first read shows an empty template section; a failed later one keeps what is shown. */
  const loadTemplates = useCallback(async (mode: ReadMode = 'normal') => {
    try {
      setTemplates(sortTemplatesByName((await checklistApi.templates()).items));
    } catch {
      if (mode === 'normal') setTemplates((shown) => shown ?? []);
    }
  }, []);

  useEffect(() => {
    void loadLists('normal');
  }, [archived, loadLists]);

  useEffect(() => {
    void loadTemplates();
  }, [loadTemplates]);

  useRefreshOnVisible(() => {
    void loadLists('silent');
    if (section === 'template') void loadTemplates('silent');
  });

  const fireBurst = (id: number) => setBursts((all) => ({ ...all, [id]: (all[id] ?? 0) + 1 }));
  const readShown = () => readLists() ?? [];
  /** Whether the lists of the section shown now are still on screen (not the other section's, nor loading). */
  const sectionStillShown = () => {
    const wanted = shownArchived.current;
    return () => shownArchived.current === wanted && readLists() !== null;
  };

  const toggleItem = (list: Checklist, item: ChecklistItem) => {
    const after = toggledItem(list, item.id);
    void changeOptimistically({
      read: readShown,
      show: setLists,
      apply: (shown) => changeList(shown, list.id, (l) => toggledItem(l, item.id)),
      write: () => checklistApi.updateItem(item.id, { done: !item.done }).then(() => undefined),
      fallback: '更新失败',
      canRestore: sectionStillShown(),
    }).then((ok) => ok && after.completed && fireBurst(list.id));
  };

  /** Resolves true when added (the caller empties its field). */
  const addItem = async (list: Checklist, text: string): Promise<boolean> => {
    const title = text.trim();
    if (!title) return false;
    const stillShown = sectionStillShown();
    try {
      const { item } = await checklistApi.addItem(list.id, { title });
      if (stillShown()) setLists(changeList(readShown(), list.id, (l) => withItemAdded(l, item)));
      return true;
    } catch (e) {
      toastError(e, '添加失败');
      return false;
    }
  };

  const removeItem = (list: Checklist, item: ChecklistItem) =>
    void changeOptimistically({
      read: readShown,
      show: setLists,
      apply: (shown) => changeList(shown, list.id, (l) => withoutItem(l, item.id)),
      write: () => checklistApi.removeItem(item.id).then(() => undefined),
      fallback: '删除失败',
      canRestore: sectionStillShown(),
    });

  const tickAll = (list: Checklist, done: boolean) => {
    let answer: Checklist | undefined;
    const stillShown = sectionStillShown();
    void changeOptimistically({
      read: readShown,
      show: setLists,
      apply: (shown) => changeList(shown, list.id, (l) => withAllDone(l, done)),
      write: async () => {
        answer = (await checklistApi.checkAll(list.id, done)).item;
      },
      fallback: '操作失败',
      canRestore: stillShown,
    }).then((ok) => {
      if (!ok || !answer || !stillShown()) return;
      const fresh = withProgress(answer);
      setLists(changeList(readShown(), list.id, () => fresh));
      if (fresh.completed) fireBurst(list.id);
    });
  };

  /** Resolves true when created. */
  const create = async (body: ChecklistBody): Promise<boolean> => {
    try {
      await checklistApi.create(body);
    } catch (e) {
      toastError(e, '创建失败');
      return false;
    }
    setSection('active');
    // Switching from "已归档" reads the active lists anyway; otherwise refresh them.
    if (!shownArchived.current) void loadLists('silent', false);
    return true;
  };

  const duplicate = async (list: Checklist) => {
    try {
      await checklistApi.duplicate(list.id);
    } catch (e) {
      toastError(e, '复制失败');
      return;
    }
    Toast.show({ content: '已复制为新清单' });
    void loadLists('silent');
  };

  const saveAsTemplate = async (list: Checklist) => {
    if (list.items.length === 0) {
      Toast.show({ content: '空清单无法存为模板' });
      return;
    }
    try {
      await checklistApi.createTemplate({
        name: list.title,
        scene: list.scene ?? '',
        items: list.items.map((item) => ({ title: item.title, note: item.note ?? '' })),
      });
    } catch (e) {
      toastError(e, '保存失败');
      return;
    }
    Toast.show({ content: '已保存为模板' });
    void loadTemplates();
  };

  const toggleArchived = async (list: Checklist) => {
    try {
      await checklistApi.update(list.id, { archived: !list.archived });
    } catch (e) {
      toastError(e, '操作失败');
      return;
    }
    Toast.show({ content: list.archived ? '已恢复到进行中' : '已归档' });
    void loadLists('silent');
  };

  const removeList = async (list: Checklist) => {
    const confirmed = await Dialog.confirm({
      content: `删除「${list.title}」？`,
      confirmText: '删除',
      cancelText: '取消',
    });
    if (!confirmed) return;
    try {
      await checklistApi.remove(list.id);
    } catch (e) {
      toastError(e, '删除失败');
      return;
    }
    void loadLists('silent');
  };

  /** Resolves true when saved (the caller closes the editor). */
  const saveTemplate = async (id: number | string | undefined, body: TemplateBody): Promise<boolean> => {
    try {
      if (id !== undefined) await checklistApi.updateTemplate(id, body);
      else await checklistApi.createTemplate(body);
    } catch (e) {
      toastError(e, '保存失败');
      return false;
    }
    Toast.show({ content: id !== undefined ? '已保存' : '模板已创建' });
    void loadTemplates();
    return true;
  };

  const removeTemplate = async (template: ChecklistTemplate) => {
    const confirmed = await Dialog.confirm({
      content: `删除模板「${templateName(template)}」？已创建的清单不受影响。`,
      confirmText: '删除',
      cancelText: '取消',
    });
    if (!confirmed) return;
    try {
      await checklistApi.removeTemplate(template.id);
    } catch (e) {
      toastError(e, '删除失败');
      return;
    }
    Toast.show({ content: '模板已删除' });
    void loadTemplates();
  };

  return {
    section,
    setSection,
    lists,
    error,
    templates,
    bursts,
    retry: () => void loadLists('normal'),
    toggleItem,
    addItem,
    removeItem,
    tickAll,
    create,
    duplicate: (list: Checklist) => void duplicate(list),
    saveAsTemplate: (list: Checklist) => void saveAsTemplate(list),
    toggleArchived: (list: Checklist) => void toggleArchived(list),
    removeList: (list: Checklist) => void removeList(list),
    saveTemplate,
    removeTemplate: (template: ChecklistTemplate) => void removeTemplate(template),
  };
}

export type ChecklistsModel = ReturnType<typeof useChecklists>;
