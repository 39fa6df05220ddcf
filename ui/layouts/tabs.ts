import type { TabIconName } from '../components/TabIcon';

export interface TabDefinition {
  /** Route prefix and identity of the tab. */
  key: string;
  icon: TabIconName;
  label: string;
}

export const TABS: readonly TabDefinition[] = [
  { key: '/checkin', icon: 'checkin', label: '打卡' },
  { key: '/task', icon: 'task', label: '任务' },
  { key: '/macro', icon: 'macro', label: '宏观' },
  { key: '/monitor', icon: 'monitor', label: '监控' },
  { key: '/me', icon: 'me', label: '我' },
];

/** The first tab whose key is the path or a "/"-bounded prefix of it; else the first tab. */
export function activeTabKey(pathname: string): string {
  const match = TABS.find((tab) => pathname === tab.key || pathname.startsWith(`${tab.key}/`));
  return (match ?? TABS[0]).key;
}
