import { useEffect, useState } from 'react';
import { cachedAt } from '../api/client';
import { useOffline } from '../behaviours/useOffline';
import './OfflineDataAge.css';

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
const DAY_MS = 24 * HOUR_MS;

/** How long ago a time was, in the words of the screens: "刚刚", "N 分钟前", "N 小时前", "N 天前". */
export function ageText(then: number, now: number): string {
  const age = Math.max(0, now - then);
  if (age < MINUTE_MS) return '刚刚';
  if (age < HOUR_MS) return `${Math.floor(age / MINUTE_MS)} 分钟前`;
  if (age < DAY_MS) return `${Math.floor(age / HOUR_MS)} 小时前`;
  return `${Math.floor(age / DAY_MS)} 天前`;
}

/** The current time, renewed every minute while `running`. */
function useMinuteClock(running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    const timer = window.setInterval(() => setNow(Date.now()), MINUTE_MS);
    return () => window.clearInterval(timer);
  }, [running]);
  return now;
}

export interface OfflineDataAgeProps {
  /** The GET path or paths whose answers the screen shows, as passed to `api`. */
  paths: string | readonly string[];
}

/**
 * While offline, how old the cached data on the screen is, from its oldest
 * answer; nothing while online or when none of the paths has a cached answer
 * (the screen shows its error then).
 */
export function OfflineDataAge({ paths }: OfflineDataAgeProps) {
  const offline = useOffline();
  const now = useMinuteClock(offline);
  if (!offline) return null;
  const times = (typeof paths === 'string' ? [paths] : paths)
    .map((path) => cachedAt(path))
    .filter((time): time is number => time !== undefined);
  if (times.length === 0) return null;
  return <div className="offline-data-age">{`离线 · 数据更新于 ${ageText(Math.min(...times), now)}`}</div>;
}
