import { useEffect, useRef } from 'react';
import { Outlet, useLocation } from 'react-router-dom';
import { BottomNav } from './BottomNav';
import { OfflineBadge } from './OfflineBadge';
import './MobileShell.css';

const ENTER_CLASS = 'route-enter';
const ENTER_MARKER_MS = 320;

/** Replays the entrance animation on every change of the path (not the query). */
function useEntranceOnPathChange() {
  const { pathname } = useLocation();
  const pageRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const page = pageRef.current;
    if (!page) return;
    page.classList.remove(ENTER_CLASS);
    void page.offsetWidth; // restart the animation when it is still running
    page.classList.add(ENTER_CLASS);
    const timer = window.setTimeout(() => page.classList.remove(ENTER_CLASS), ENTER_MARKER_MS);
    return () => window.clearTimeout(timer);
  }, [pathname]);

  return pageRef;
}

export function MobileShell() {
  const pageRef = useEntranceOnPathChange();
  return (
    <div className="mobile-shell">
      <div className="safe-top-spacer" />
      <OfflineBadge />
      <main className="shell-content">
        <div className="shell-page" ref={pageRef}>
          <Outlet />
        </div>
      </main>
      <BottomNav />
    </div>
  );
}
