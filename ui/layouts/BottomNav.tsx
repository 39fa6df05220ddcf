import { TabBar } from 'antd-mobile';
import { useLocation, useNavigate } from 'react-router-dom';
import { TabIcon } from '../components/TabIcon';
import { activeTabKey, TABS } from './tabs';
import './BottomNav.css';

export function BottomNav() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const active = activeTabKey(pathname);

  const onChange = (key: string) => {
    // The active tab stays where it is, sub-route included.
    if (key !== active) navigate(key);
  };

  return (
    <nav className="bottom-nav">
      <TabBar activeKey={active} onChange={onChange} safeArea={false}>
        {TABS.map((tab) => (
          <TabBar.Item
            key={tab.key}
            title={tab.label}
            icon={(isActive: boolean) => <TabIcon name={tab.icon} active={isActive} />}
          />
        ))}
      </TabBar>
    </nav>
  );
}
