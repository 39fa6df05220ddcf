// A sheet whose code loads when it first opens, so it (and the widgets only
// it uses) stays out of the first screen's script. Once opened it stays
// mounted: it animates closed and keeps what was typed, like an eager one.
import { lazy, Suspense, useState, type ComponentType } from 'react';

export function lazySheet<P extends object>(
  load: () => Promise<ComponentType<P>>,
  isOpen: (props: P) => boolean,
): ComponentType<P> {
  const Sheet = lazy(async () => ({ default: await load() }));
  function LazySheet(props: P) {
    const [opened, setOpened] = useState(false);
    const open = isOpen(props);
    if (open && !opened) setOpened(true);
    if (!open && !opened) return null;
    return (
      <Suspense fallback={null}>
        <Sheet {...props} />
      </Suspense>
    );
  }
  return LazySheet;
}
