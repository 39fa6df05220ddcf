import './RingProgress.css';

export interface RingProgressProps {
  /** 0..1; anything else is limited to that range, a value that is not a number counts as 0. */
  percent: number;
  size?: number;
  stroke?: number;
  color?: string;
  completed?: boolean;
  done?: number;
  target?: number;
  over?: number;
  onClick?: () => void;
}

export const RING_TRACK_COLOR = '#ececf0';

/** The arc's dash offset for a share of the circumference. */
export function ringOffset(circumference: number, percent: number): number {
  const p = Number.isFinite(percent) ? Math.min(1, Math.max(0, percent)) : 0;
  return circumference * (1 - p);
}

/** A circular progress indicator: a clockwise arc from twelve o'clock, a tick when completed. */
export function RingProgress({
  percent,
  size = 58,
  stroke = 6,
  color = '#1677ff',
  completed = false,
  done = 0,
  target = 1,
  over = 0,
  onClick,
}: RingProgressProps) {
  const r = (size - stroke) / 2;
  const circumference = 2 * Math.PI * r;
  const offset = ringOffset(circumference, percent);
  return (
    <div
      className="ring-progress"
      style={{ width: size, height: size }}
      onClick={onClick}
      role={onClick ? 'button' : undefined}
      aria-label={`${done}/${target}`}
    >
      <svg width={size} height={size} className="ring-progress-svg" aria-hidden>
        <circle
          cx={size / 2}
          cy={size / 2}
          r={r}
          fill="none"
          stroke={RING_TRACK_COLOR}
          strokeWidth={stroke}
        />
        <circle
          className="ring-progress-arc"
          cx={size / 2}
          cy={size / 2}
          r={r}
          fill="none"
          stroke={color}
          strokeWidth={stroke}
          strokeLinecap="round"
          strokeDasharray={circumference}
          strokeDashoffset={offset}
          // A zero-length arc would still draw its round cap as a dot.
          opacity={offset >= circumference ? 0 : 1}
        />
      </svg>
      <div className="ring-progress-center">
        {completed ? (
          <svg className="ring-progress-tick" width={20} height={20} viewBox="0 0 24 24" aria-hidden>
            <polyline
              points="4,12.5 9,17.5 20,6.5"
              fill="none"
              stroke={color}
              strokeWidth={3}
              strokeLinecap="round"
              strokeLinejoin="round"
            />
          </svg>
        ) : (
          <span className="ring-progress-count">
            {done}
            <span className="ring-progress-target">/{target}</span>
          </span>
        )}
      </div>
      {over > 0 && <span className="ring-progress-over">+{over}</span>}
    </div>
  );
}
