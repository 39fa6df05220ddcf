import { kindColor } from '../lib/task/colors';
import './TaskBits.css';

/** "{code}-{number}" when the project has a code and the task a number. */
export function NumberTag({ code, number }: { code?: string | null; number?: number | null }) {
  if (!code || number === null || number === undefined) return null;
  return <span className="task-tag task-tag-number">{`${code}-${number}`}</span>;
}

/** The time mark's month and day as MM/DD. */
export function markDay(markDate: string | null | undefined): string {
  return markDate ? `${markDate.slice(5, 7)}/${markDate.slice(8, 10)}` : '';
}

export function DateTag({ markDate }: { markDate?: string | null }) {
  if (!markDate) return null;
  return <span className="task-tag task-tag-date">{markDay(markDate)}</span>;
}

export function KindTag({ kind }: { kind?: string | null }) {
  if (!kind) return null;
  return (
    <span className="task-tag task-tag-kind" style={{ background: kindColor(kind) }}>
      {kind}
    </span>
  );
}
