import { useSyncExternalStore } from 'react';
import { isOffline, subscribeOffline } from '../api/client';
import './OfflineBadge.css';

export function useOffline(): boolean {
  return useSyncExternalStore(subscribeOffline, isOffline, isOffline);
}

export function OfflineBadge() {
  if (!useOffline()) return null;
  return (
    <div className="offline-badge" title="当前离线：显示本地缓存数据" role="status">
      <span className="offline-badge-dot" />
      离线
    </div>
  );
}
