import type { ReactNode } from 'react';

export type TabIconName = 'checkin' | 'task' | 'macro' | 'monitor' | 'me';

type Drawing = (fill: number) => ReactNode;

// Line drawings in a 24-unit box; `fill` is the opacity of the shapes that
// fill in when the tab is active (0 when inactive).
const DRAWINGS: Record<TabIconName, Drawing> = {
  checkin: (fill) => (
    <>
      <rect x={3} y={5} width={18} height={16} rx={2} fill="currentColor" fillOpacity={fill * 0.12} />
      <path d="M3 10h18M8 3v4M16 3v4" />
      <path d="M9 15.5l2.2 2.2 4.3-4.7" />
    </>
  ),
  task: (fill) => (
    <>
      <rect x={4} y={4} width={16} height={17} rx={2} fill="currentColor" fillOpacity={fill * 0.12} />
      <path d="M8 9.5l1.4 1.4L12 8.3M14.5 9.5h3" />
      <path d="M8 15.5l1.4 1.4L12 14.3M14.5 15.5h3" />
    </>
  ),
  macro: (fill) => (
    <>
      <rect x={3} y={3} width={7} height={9} rx={1} fill="currentColor" fillOpacity={fill * 0.15} />
      <rect x={14} y={3} width={7} height={5} rx={1} />
      <rect x={14} y={12} width={7} height={9} rx={1} fill="currentColor" fillOpacity={fill * 0.15} />
      <rect x={3} y={16} width={7} height={5} rx={1} />
    </>
  ),
  monitor: (fill) => <path d="M3 12h4l2-5 4 10 2-5h6" fill="currentColor" fillOpacity={fill * 0.12} />,
  me: (fill) => (
    <>
      <circle cx={12} cy={8} r={4} fill="currentColor" fillOpacity={fill * 0.15} />
      <path d="M4 20c0-3.3 3.6-6 8-6s8 2.7 8 6" />
    </>
  ),
};

export function TabIcon({ name, active }: { name: string; active: boolean }) {
  const draw = Object.prototype.hasOwnProperty.call(DRAWINGS, name)
    ? DRAWINGS[name as TabIconName]
    : undefined;
  if (!draw) return null;
  return (
    <svg
      width={22}
      height={22}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={active ? 2.2 : 1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {draw(active ? 1 : 0)}
    </svg>
  );
}
