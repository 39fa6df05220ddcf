// The frame of the management pages: a full-window layer above everything
// else (below the top safe area) with a white bar, "‹" and a title.
import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';
import './manage.css';

interface Props {
  title: string;
  onBack(): void;
  /** At the right of the bar. */
  action?: ReactNode;
  className?: string;
  children: ReactNode;
}

export function ManageFrame({ title, onBack, action, className, children }: Props) {
  // On the body, so no transformed ancestor can pin the layer inside itself.
  return createPortal(
    <div className={`manage-page${className ? ` ${className}` : ''}`} role="dialog" aria-label={title}>
      <div className="manage-bar">
        <span className="manage-back" role="button" aria-label="返回" onClick={onBack}>
          ‹
        </span>
        <span className="manage-title">{title}</span>
        <span className="manage-bar-action">{action}</span>
      </div>
      <div className="manage-body">{children}</div>
    </div>,
    document.body,
  );
}

export function ManageSection({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <section className="manage-section">
      {title && <div className="manage-section-title">{title}</div>}
      <div className="manage-card">{children}</div>
    </section>
  );
}
