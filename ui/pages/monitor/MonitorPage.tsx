import { PlaceholderPage } from '../PlaceholderPage';

export function MonitorPage() {
  return <PlaceholderPage title="监控" />;
}
