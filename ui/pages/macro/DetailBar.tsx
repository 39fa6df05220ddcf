import { NavBar } from 'antd-mobile';
import { OfflineDataAge } from '../../components/OfflineDataAge';

/** The top bar of a detail screen: a back arrow and the title; offline, the age of `read`'s answer below. */
export function DetailBar({ title, onBack, read }: { title: string; onBack: () => void; read: string }) {
  return (
    <div className="macro-detail-bar">
      <NavBar onBack={onBack}>{title}</NavBar>
      <OfflineDataAge paths={read} />
    </div>
  );
}
