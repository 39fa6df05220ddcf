import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { haptic } from '../behaviours/haptic';
import './Celebrate.css';

export const BURST_SHOW_MS = 900;
export const BURST_DOTS = 14;
const GOLD = '#ffc53d';

export interface BurstDot {
  /** Degrees, 0 pointing right, growing clockwise. */
  angle: number;
  distance: number;
  delayMs: number;
  color: string;
}

/** Where each of the burst's dots flies. */
export function burstDots(color: string): BurstDot[] {
  return Array.from({ length: BURST_DOTS }, (_, i) => ({
    angle: (360 / BURST_DOTS) * i + (i % 2 === 1 ? 8 : -8),
    distance: 26 + 8 * (i % 4),
    delayMs: 40 * (i % 3),
    color: i % 3 === 0 ? GOLD : color,
  }));
}

/**
 * A burst over the parent card each time `fire` rises: the owner raises the
 * counter by one per burst. Nothing plays on first display or when the
 * counter goes back to 0.
 */
export function Celebrate({ fire, color = '#1677ff' }: { fire: number; color?: string }) {
  const [run, setRun] = useState(0);
  const [visible, setVisible] = useState(false);
  const lastFire = useRef(fire);
  const hideTimer = useRef<number | undefined>(undefined);

  useEffect(() => () => window.clearTimeout(hideTimer.current), []);

  useEffect(() => {
    if (fire === lastFire.current) return;
    lastFire.current = fire;
    if (fire <= 0) return;
    setRun((n) => n + 1);
    setVisible(true);
    haptic(18);
    window.clearTimeout(hideTimer.current);
    hideTimer.current = window.setTimeout(() => setVisible(false), BURST_SHOW_MS);
  }, [fire]);

  if (!visible) return null;
  return (
    <div className="celebrate" key={run} aria-hidden>
      <span className="celebrate-ring" style={{ borderColor: color }} />
      {burstDots(color).map((dot, i) => (
        <span
          key={i}
          className="celebrate-dot"
          style={
            {
              '--angle': `${dot.angle}deg`,
              '--distance': `${dot.distance}px`,
              animationDelay: `${dot.delayMs}ms`,
              background: dot.color,
            } as CSSProperties
          }
        />
      ))}
    </div>
  );
}
