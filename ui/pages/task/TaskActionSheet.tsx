// The action sheet of one task: edit, archive, copy, delete.
import { ActionSheet, Dialog, Toast } from 'antd-mobile';
import { useRef } from 'react';
import { taskApi, type TaskItem } from '../../api/task';
import { toastError } from '../../behaviours/errorMessage';
import { OverlayBack } from '../../behaviours/OverlayBack';

interface Props {
  task: TaskItem | null;
  onClose(): void;
  onEdit(task: TaskItem): void;
  onCopy(task: TaskItem): void;
  /** A task was archived or deleted. */
  onChanged(): void;
}

function withSubtasks(task: TaskItem, verb: string, tail: (n: number) => string): string {
  const n = task.children?.length ?? 0;
  return n > 0 ? `${verb}「${task.title ?? ''}」？${tail(n)}` : `${verb}「${task.title ?? ''}」？`;
}

export function archiveQuestion(task: TaskItem): string {
  return withSubtasks(task, '归档', (n) => `将连带归档 ${n} 条子任务。`);
}

export function deleteQuestion(task: TaskItem): string {
  return withSubtasks(task, '删除', (n) => `将一并删除 ${n} 条子任务。`);
}

async function confirmThen(
  content: string,
  confirmText: string,
  act: () => Promise<unknown>,
  done: string,
  onChanged: () => void,
) {
  const confirmed = await Dialog.confirm({ content, confirmText, cancelText: '取消' });
  if (!confirmed) return;
  try {
    await act();
    Toast.show({ content: done });
    onChanged();
  } catch (e) {
    toastError(e, '操作失败');
  }
}

export function TaskActionSheet({ task, onClose, onEdit, onCopy, onChanged }: Props) {
  const open = task !== null;
  // The chosen action runs once the sheet has closed and given up its history
  // entry, so a sheet it opens is not closed by that entry's removal.
  const chosen = useRef<(() => void) | null>(null);
  const choose = (action: (t: TaskItem) => void) => () => {
    if (task) chosen.current = () => action(task);
  };
  return (
    <>
      <OverlayBack open={open} close={onClose} />
      <ActionSheet
        visible={open}
        onClose={onClose}
        afterClose={() => {
          const action = chosen.current;
          chosen.current = null;
          action?.();
        }}
        cancelText="取消"
        closeOnAction
        actions={[
          { key: 'edit', text: '编辑', onClick: choose(onEdit) },
          {
            key: 'archive',
            text: '归档',
            onClick: choose(
              (t) =>
                void confirmThen(
                  archiveQuestion(t),
                  '归档',
                  () => taskApi.archive(t.id),
                  '已归档',
                  onChanged,
                ),
            ),
          },
          { key: 'copy', text: '拷贝到其他项目', onClick: choose(onCopy) },
          {
            key: 'delete',
            text: '删除',
            bold: true,
            danger: true,
            onClick: choose(
              (t) =>
                void confirmThen(deleteQuestion(t), '删除', () => taskApi.remove(t.id), '已删除', onChanged),
            ),
          },
        ]}
      />
    </>
  );
}
