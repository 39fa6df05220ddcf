import './ErrorBanner.css';

/** A failed normal read: its message and a link that reads again. */
export function ErrorBanner({ text, onRetry }: { text: string; onRetry: () => void }) {
  if (!text) return null;
  return (
    <div className="error-banner" role="alert">
      <span className="error-banner-text">{text}</span>
      <a className="error-banner-retry" onClick={onRetry}>
        重试
      </a>
    </div>
  );
}
