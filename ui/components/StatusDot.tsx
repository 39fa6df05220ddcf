import { STATUS_LABEL, isTaskStatus } from '../lib/task/labels';
import './TaskBits.css';

const DOT_COLOR = { todo: '#c9ced6', doing: '#1677ff', done: '#00b578' } as const;

/** An 8 px dot in the colour of a task status, with its label as hint. */
export function StatusDot({ status }: { status?: string | null }) {
  const value = isTaskStatus(status) ? status : 'todo';
  return (
    <span
      className="status-dot"
      title={STATUS_LABEL[value]}
      aria-label={STATUS_LABEL[value]}
      style={{ background: DOT_COLOR[value] }}
    />
  );
}
