import { PlaceholderPage } from '../PlaceholderPage';

export function TaskPage() {
  return <PlaceholderPage title="任务" />;
}
