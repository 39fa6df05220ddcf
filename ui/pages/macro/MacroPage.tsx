import { PlaceholderPage } from '../PlaceholderPage';

export function MacroPage() {
  return <PlaceholderPage title="宏观" />;
}
