import { useState } from 'react';
import { PageHeader } from '../../components/PageHeader';
import { SwipeTabs } from '../../components/SwipeTabs';
import { EmptyState } from './EmptyState';
import { EnvironmentView } from './environment/EnvironmentView';
import { ServerList } from './servers/ServerList';
import './MonitorPage.css';

type MonitorTab = 'servers' | 'services' | 'env';

/**
 * The monitoring tab: servers, a placeholder for services, and the home
 * environment. All three are built at once, so servers and sensors both load
 * when the tab opens; switching keeps the path.
 */
export function MonitorPage() {
  const [tab, setTab] = useState<MonitorTab>('servers');
  return (
    <div className="monitor-page">
      <PageHeader title="监控" />
      <SwipeTabs
        activeKey={tab}
        onChange={(key) => setTab(key as MonitorTab)}
        tabs={[
          { key: 'servers', label: '主机监控', content: <ServerList /> },
          { key: 'services', label: '服务监控', content: <EmptyState text="服务监控待接入" space={48} /> },
          { key: 'env', label: '环境监控', content: <EnvironmentView /> },
        ]}
      />
    </div>
  );
}
