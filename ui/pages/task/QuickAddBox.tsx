// The quick-add box: one line per task, Enter creates, Escape closes.
import { useEffect, useRef, useState } from 'react';

export const QUICK_ADD_MAX = 200;

export function QuickAddBox({
  onCreate,
  onClose,
}: {
  onCreate(text: string): Promise<boolean>;
  onClose(): void;
}) {
  const [text, setText] = useState('');
  const ref = useRef<HTMLTextAreaElement>(null);

  useEffect(() => ref.current?.focus(), []);

  return (
    <div className="quick-add">
      <textarea
        ref={ref}
        className="quick-add-input"
        rows={3}
        maxLength={QUICK_ADD_MAX}
        value={text}
        placeholder={
          '输入任务标题，回车创建；开头可用 今天/明天/本周/本月 等时间词\n超过 30 字自动截断为标题，全文进描述'
        }
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            void onCreate(text).then((created) => {
              if (created) setText('');
            });
          } else if (e.key === 'Escape') {
            e.preventDefault();
            onClose();
          }
        }}
        onBlur={() => {
          if (text.trim() === '') onClose();
        }}
      />
    </div>
  );
}
