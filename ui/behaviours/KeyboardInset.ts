import { useEffect, useState } from 'react';

/** Smaller covers, such as a collapsing address bar, are not a keyboard. */
export const KEYBOARD_THRESHOLD_PX = 90;

export function keyboardInset(innerHeight: number, viewportHeight: number, viewportTop: number): number {
  const covered = innerHeight - viewportHeight - viewportTop;
  return covered > KEYBOARD_THRESHOLD_PX ? Math.round(covered) : 0;
}

/** Height in px by which the on-screen keyboard covers the bottom of the window. */
export function useKeyboardInset(): number {
  const [inset, setInset] = useState(0);

  useEffect(() => {
    const viewport = window.visualViewport;
    if (!viewport) return;
    const measure = () => setInset(keyboardInset(window.innerHeight, viewport.height, viewport.offsetTop));
    measure();
    viewport.addEventListener('resize', measure);
    viewport.addEventListener('scroll', measure);
    return () => {
      viewport.removeEventListener('resize', measure);
      viewport.removeEventListener('scroll', measure);
    };
  }, []);

  return inset;
}
