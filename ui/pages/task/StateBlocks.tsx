// The loading and error blocks of the task tab.
import { Button, DotLoading } from 'antd-mobile';

export function LoadingBlock() {
  return (
    <div className="task-block">
      <span className="task-block-icon">··</span>
      <span className="task-block-text">加载中…</span>
      <DotLoading color="#1677ff" />
    </div>
  );
}

export function ErrorBlock({ text, onRetry }: { text: string; onRetry: () => void }) {
  return (
    <div className="task-block" role="alert">
      <span className="task-block-icon task-block-icon-error">!</span>
      <span className="task-block-text">{text}</span>
      <Button color="primary" size="small" onClick={onRetry}>
        重试
      </Button>
    </div>
  );
}
