import { useEffect, useId, useRef, useState, type RefObject } from 'react';
import { useOffline } from '../behaviours/useOffline';
import './OfflineBadge.css';

export const OFFLINE_BADGE_TOOLTIP = '当前离线：显示本地缓存数据';

/**
 * The badge lets every pointer event through to what lies under it, so it
 * cannot see the pointer itself: whether the pointer is over it is read from
 * the document's pointer moves instead.
 */
function usePointerOver(ref: RefObject<HTMLElement | null>): boolean {
  const [over, setOver] = useState(false);
  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      const box = ref.current?.getBoundingClientRect();
      setOver(
        box !== undefined &&
          event.clientX >= box.left &&
          event.clientX <= box.right &&
          event.clientY >= box.top &&
          event.clientY <= box.bottom,
      );
    };
    const onLeave = () => setOver(false);
    document.addEventListener('pointermove', onMove, { passive: true });
    document.documentElement.addEventListener('pointerleave', onLeave);
    return () => {
      document.removeEventListener('pointermove', onMove);
      document.documentElement.removeEventListener('pointerleave', onLeave);
    };
  }, [ref]);
  return over;
}

function ShownOfflineBadge() {
  const ref = useRef<HTMLDivElement>(null);
  const tooltipId = useId();
  const pointerOver = usePointerOver(ref);
  const [focused, setFocused] = useState(false);
  return (
    <>
      <div
        ref={ref}
        className="offline-badge"
        role="status"
        tabIndex={0}
        aria-describedby={tooltipId}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
      >
        <span className="offline-badge-dot" />
        离线
      </div>
      <div id={tooltipId} role="tooltip" className="offline-badge-tooltip" hidden={!pointerOver && !focused}>
        {OFFLINE_BADGE_TOOLTIP}
      </div>
    </>
  );
}

export function OfflineBadge() {
  return useOffline() ? <ShownOfflineBadge /> : null;
}
