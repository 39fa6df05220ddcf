import { PlaceholderPage } from '../PlaceholderPage';

export function CheckinPage() {
  return <PlaceholderPage title="打卡" />;
}
