// "3 项待同步" / "已同步 · 2 分钟前": whether local changes reached the server,
// from the sync client's own status and upload queue.
import { useEffect, useState } from 'react';
import { usePowersyncDb } from '../../lib/powersync/SyncBinding';

const QUEUE_POLL_MS = 2000;

export function syncAgo(lastSyncedAt: Date | null | undefined, now: number): string {
  if (!lastSyncedAt) return '尚未同步';
  const minutes = Math.floor((now - lastSyncedAt.getTime()) / 60_000);
  if (minutes < 1) return '已同步 · 刚刚';
  if (minutes < 60) return `已同步 · ${minutes} 分钟前`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `已同步 · ${hours} 小时前`;
  return `已同步 · ${Math.floor(hours / 24)} 天前`;
}

export function syncStatusText(pending: number, lastSyncedAt: Date | null | undefined, now: number): string {
  return pending > 0 ? `${pending} 项待同步` : syncAgo(lastSyncedAt, now);
}

export function SyncStatusLine() {
  const db = usePowersyncDb();
  const [text, setText] = useState('');

  useEffect(() => {
    if (!db) return;
    let live = true;
    const refresh = async () => {
      try {
        const { count } = await db.getUploadQueueStats();
        if (live) setText(syncStatusText(count, db.currentStatus.lastSyncedAt, Date.now()));
      } catch {
        // the database is closing; the next tick reads again
      }
    };
    void refresh();
    const dispose = db.registerListener({ statusChanged: () => void refresh() });
    const timer = window.setInterval(() => void refresh(), QUEUE_POLL_MS);
    return () => {
      live = false;
      dispose();
      window.clearInterval(timer);
    };
  }, [db]);

  if (!text) return null;
  return <div className="sync-status-line">{text}</div>;
}
