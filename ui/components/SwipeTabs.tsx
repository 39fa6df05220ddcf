import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import './SwipeTabs.css';

export interface SwipeTab {
  key: string;
  label: ReactNode;
  content: ReactNode;
}

interface SwipeTabsProps {
  tabs: SwipeTab[];
  activeKey: string;
  onChange: (key: string) => void;
}

const HINT_UNMEASURED_HEIGHT = 45;
const REMEASURE_DELAY_MS = 300;
const END_TOLERANCE_PX = 2;

/** True while the strip can still scroll to the right. */
export function hasMoreOnRight(scrollLeft: number, visibleWidth: number, fullWidth: number): boolean {
  return scrollLeft + visibleWidth < fullWidth - END_TOLERANCE_PX;
}

/** Top tabs whose contents all stay built; only the active one is shown. */
export function SwipeTabs({ tabs, activeKey, onChange }: SwipeTabsProps) {
  const headerRef = useRef<HTMLDivElement>(null);
  const stripRef = useRef<HTMLDivElement>(null);
  const titleRefs = useRef(new Map<string, HTMLDivElement>());
  const [hint, setHint] = useState({ visible: false, height: HINT_UNMEASURED_HEIGHT });

  const measure = useCallback(() => {
    const strip = stripRef.current;
    if (!strip) return;
    const visible = hasMoreOnRight(strip.scrollLeft, strip.clientWidth, strip.scrollWidth);
    const height = strip.offsetHeight || HINT_UNMEASURED_HEIGHT;
    setHint((old) => (old.visible === visible && old.height === height ? old : { visible, height }));
  }, []);

  useEffect(() => {
    const frame = requestAnimationFrame(measure);
    const timer = window.setTimeout(measure, REMEASURE_DELAY_MS);
    const observer = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(measure);
    if (stripRef.current) observer?.observe(stripRef.current);
    if (headerRef.current) observer?.observe(headerRef.current);
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
      observer?.disconnect();
    };
  }, [measure, tabs.length]);

  useEffect(() => {
    const strip = stripRef.current;
    const title = titleRefs.current.get(activeKey);
    if (!strip || !title) return;
    const left = Math.max(0, title.offsetLeft - (strip.clientWidth - title.offsetWidth) / 2);
    strip.scrollTo({ left, behavior: 'smooth' });
  }, [activeKey, tabs.length]);

  const scrollRight = () => {
    const strip = stripRef.current;
    strip?.scrollBy({ left: strip.clientWidth * 0.6, behavior: 'smooth' });
  };

  return (
    <div className="swipe-tabs">
      <div className="swipe-tabs-header" ref={headerRef}>
        <div className="swipe-tabs-strip" ref={stripRef} onScroll={measure} role="tablist">
          {tabs.map((tab) => (
            <div
              key={tab.key}
              ref={(node) => {
                if (node) titleRefs.current.set(tab.key, node);
                else titleRefs.current.delete(tab.key);
              }}
              className={tab.key === activeKey ? 'swipe-tabs-title active' : 'swipe-tabs-title'}
              role="tab"
              aria-selected={tab.key === activeKey}
              onClick={() => {
                if (tab.key !== activeKey) onChange(tab.key);
              }}
            >
              {tab.label}
            </div>
          ))}
        </div>
        {hint.visible && (
          <div className="swipe-tabs-hint" style={{ height: hint.height }} onClick={scrollRight}>
            <span className="swipe-tabs-hint-button">›</span>
          </div>
        )}
      </div>
      <div className="swipe-tabs-body">
        {tabs.map((tab) => (
          <div
            key={tab.key}
            className={tab.key === activeKey ? 'swipe-tabs-pane active' : 'swipe-tabs-pane'}
            role="tabpanel"
            aria-hidden={tab.key !== activeKey}
          >
            {tab.content}
          </div>
        ))}
      </div>
    </div>
  );
}
