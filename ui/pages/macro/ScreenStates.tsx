/** "加载中...", centred and muted. */
export function LoadingText() {
  return <div className="macro-loading">加载中...</div>;
}

/** A failed read in place of the screen: the API error's message. */
export function RedBanner({ text }: { text: string }) {
  return (
    <div className="macro-red-banner" role="alert">
      {text}
    </div>
  );
}

export function EmptyText({ text }: { text: string }) {
  return <div className="macro-empty-text">{text}</div>;
}
