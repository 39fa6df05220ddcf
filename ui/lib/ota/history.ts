// The updater's persistent lifecycle history, newest first, with the words
// the Me page shows for each entry.
import { invoke, isInHost, listen } from '../host';
import type { OtaHistoryEntry } from './types';

export async function getOtaHistory(): Promise<OtaHistoryEntry[]> {
  if (!isInHost()) return [];
  try {
    const entries = await invoke<OtaHistoryEntry[]>('hotswap_history');
    return Array.isArray(entries) ? [...entries].reverse() : [];
  } catch (error) {
    console.warn('[ota] history failed:', error);
    return [];
  }
}

/** Calls `onChange` after every lifecycle event of the updater; resolves to the unsubscribe. */
export async function watchOtaHistory(onChange: () => void): Promise<() => void> {
  try {
    return await listen('hotswap://lifecycle', () => onChange());
  } catch (error) {
    console.warn('[ota] cannot watch the history:', error);
    return () => {};
  }
}

const REASONS: Record<string, string> = {
  'not confirmed by the previous start': '上次启动未确认运行正常',
};

function versionText(entry: OtaHistoryEntry): string {
  return entry.version ? ` v${entry.version}` : '';
}

/** The entry's title in the page's language. */
export function describeHistoryEntry(entry: OtaHistoryEntry): string {
  switch (entry.event) {
    case 'check-complete':
      return entry.version ? `检查: 发现新版本${versionText(entry)}` : '检查: 没有可用更新';
    case 'check-error':
      return '检查失败';
    case 'download-complete':
      return `已下载并校验${versionText(entry)}`;
    case 'download-error':
      return `下载失败${versionText(entry)}`;
    case 'apply':
      return `已应用${versionText(entry)}`;
    case 'apply-error':
      return `应用失败${versionText(entry)}`;
    case 'ready-confirmed':
      return `已确认运行正常${versionText(entry)}`;
    case 'rollback':
      return entry.version ? `已回滚到${versionText(entry)}` : '已回滚到内置版本';
    case 'rollback-at-start':
      return `启动时回滚${versionText(entry)}`;
    case 'discard-at-start':
      return `启动时丢弃${versionText(entry)}`;
    case 'fallback-at-start':
      return `启动时改用内置版本${versionText(entry)}`;
    default:
      return entry.event;
  }
}

/** Why it happened: the start's reason (translated when known) or the failure's text. */
export function historyEntryDetail(entry: OtaHistoryEntry): string {
  if (entry.reason) return REASONS[entry.reason] ?? entry.reason;
  return entry.error ?? '';
}
