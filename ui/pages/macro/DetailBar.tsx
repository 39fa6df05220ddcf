import { NavBar } from 'antd-mobile';

/** The top bar of a detail screen: a back arrow and the title. */
export function DetailBar({ title, onBack }: { title: string; onBack: () => void }) {
  return (
    <NavBar className="macro-detail-bar" onBack={onBack}>
      {title}
    </NavBar>
  );
}
