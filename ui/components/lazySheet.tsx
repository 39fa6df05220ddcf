// A sheet whose code loads when it first opens, so it (and the widgets only
// it uses) stays out of the first screen's script. Once opened it stays
// mounted: it animates closed and keeps what was typed, like an eager one.
import { lazy, Suspense, useEffect, useState, type ComponentType } from 'react';

export function lazySheet<P extends object>(
  load: () => Promise<ComponentType<P>>,
  isOpen: (props: P) => boolean,
  asClosed: (props: P) => P,
): ComponentType<P> {
  const Sheet = lazy(async () => ({ default: await load() }));

  // A sheet first drawn open would not slide in: draw it closed once, then open.
  function Mounted(props: P) {
    const [entered, setEntered] = useState(false);
    useEffect(() => {
      const frame = requestAnimationFrame(() => setEntered(true));
      return () => cancelAnimationFrame(frame);
    }, []);
    return <Sheet {...(entered ? props : asClosed(props))} />;
  }

  function LazySheet(props: P) {
    const [opened, setOpened] = useState(false);
    const open = isOpen(props);
    if (open && !opened) setOpened(true);
    if (!open && !opened) return null;
    return (
      <Suspense fallback={null}>
        <Mounted {...props} />
      </Suspense>
    );
  }
  return LazySheet;
}
