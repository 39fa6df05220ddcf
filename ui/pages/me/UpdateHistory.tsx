// The updater's recent lifecycle, newest first: why an update disappeared
// (rolled back at a start) is answered here.
import { List } from 'antd-mobile';
import { useEffect, useState } from 'react';
import {
  describeHistoryEntry,
  getOtaHistory,
  historyEntryDetail,
  watchOtaHistory,
  type OtaHistoryEntry,
} from '../../api/ota';

export const HISTORY_SHOWN = 8;

function when(at: string): string {
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? at : date.toLocaleString();
}

export function UpdateHistory() {
  const [entries, setEntries] = useState<OtaHistoryEntry[]>([]);

  useEffect(() => {
    let live = true;
    let stop: (() => void) | null = null;
    const read = () =>
      getOtaHistory().then((entries) => {
        if (live) setEntries(entries);
      });
    // The updater writes its history before it sends the event: read again
    // on every event (the start-up confirmation may land after this read).
    void read();
    void watchOtaHistory(read).then((unsubscribe) => {
      if (live) stop = unsubscribe;
      else unsubscribe();
    });
    return () => {
      live = false;
      stop?.();
    };
  }, []);

  if (entries.length === 0) return null;
  return (
    <List header="升级记录" className="me-card me-history">
      {entries.slice(0, HISTORY_SHOWN).map((entry, index) => {
        const detail = historyEntryDetail(entry);
        return (
          <List.Item
            key={`${entry.at}-${index}`}
            description={detail ? <span className="me-history-detail">{detail}</span> : undefined}
            extra={<span className="me-history-time">{when(entry.at)}</span>}
          >
            {describeHistoryEntry(entry)}
          </List.Item>
        );
      })}
    </List>
  );
}
