// A column body that scrolls on its own, with a slim indicator that shows
// while it scrolls and fades 700 ms after the last scroll. It asks for more
// content when scrolled (or drawn) within a screen of its end.
import { useEffect, useLayoutEffect, useRef, type ReactNode } from 'react';

export const INDICATOR_HIDE_MS = 700;
export const INDICATOR_MIN_PX = 28;

/** The indicator's height and top, or null when the content fits (within 2 px). */
export function indicatorGeometry(
  visible: number,
  content: number,
  scrollTop: number,
): { height: number; top: number } | null {
  const max = content - visible;
  if (max <= 2) return null;
  const height = Math.max(INDICATOR_MIN_PX, Math.round((visible * visible) / content));
  return { height, top: Math.round((scrollTop / max) * (visible - height)) };
}

/** Whether fewer than one more screenful of content lies below what is shown. */
export function nearEnd(visible: number, content: number, scrollTop: number): boolean {
  return content - scrollTop - visible < visible;
}

export function ScrollBody({
  className,
  children,
  onNearEnd,
  drawnCount,
}: {
  className?: string;
  children: ReactNode;
  onNearEnd?: () => void;
  /** How many items are drawn: the fill check runs when it changes, not on every redraw. */
  drawnCount?: number;
}) {
  const bodyRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const timer = useRef(0);

  useEffect(() => () => window.clearTimeout(timer.current), []);

  // After each batch: content that does not yet fill the body asks for more.
  // Not on other redraws: the measure would force a layout, e.g. in the middle
  // of a drag when the column is highlighted.
  useLayoutEffect(() => {
    const body = bodyRef.current;
    if (onNearEnd && body && nearEnd(body.clientHeight, body.scrollHeight, body.scrollTop)) onNearEnd();
  }, [onNearEnd, drawnCount]);

  const onScroll = () => {
    const body = bodyRef.current;
    const bar = barRef.current;
    if (!body || !bar) return;
    if (onNearEnd && nearEnd(body.clientHeight, body.scrollHeight, body.scrollTop)) onNearEnd();
    const geometry = indicatorGeometry(body.clientHeight, body.scrollHeight, body.scrollTop);
    if (!geometry) {
      bar.style.opacity = '0';
      return;
    }
    bar.style.height = `${geometry.height}px`;
    bar.style.transform = `translateY(${geometry.top}px)`;
    bar.style.opacity = '1';
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => {
      bar.style.opacity = '0';
    }, INDICATOR_HIDE_MS);
  };

  return (
    <div className="scroll-body-frame">
      <div ref={bodyRef} className={`scroll-body ${className ?? ''}`} onScroll={onScroll}>
        {children}
      </div>
      <div ref={barRef} className="scroll-indicator" />
    </div>
  );
}
