import { Badge } from 'antd-mobile';
import { useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { OfflineDataAge } from '../../components/OfflineDataAge';
import { PageHeader } from '../../components/PageHeader';
import { SwipeTabs } from '../../components/SwipeTabs';
import { AlertFeed } from './feed/AlertFeed';
import { NewsFeed } from './feed/NewsFeed';
import { activeMacroTab, macroDetail, macroTabReads, MACRO_TABS, type MacroTabKey } from './macroPaths';
import { NewsDetail } from './NewsDetail';
import { OilTab } from './oil/OilTab';
import { ArticleDetail, ArticleList } from './research/ArticleScreens';
import { IndicatorScreen } from './research/IndicatorScreen';
import { StrategyScreen } from './research/StrategyScreen';
import './macro.css';

/**
 * The economic tab. A detail path shows its screen alone; any other path
 * shows the six top tabs, all built at once, the active one chosen by prefix.
 */
export function MacroPage() {
  const { pathname } = useLocation();
  const detail = macroDetail(pathname);
  if (detail) {
    return (
      <div className="macro-page detail" key={pathname}>
        {detail.kind === 'news' && <NewsDetail id={detail.param} />}
        {detail.kind === 'data' && <IndicatorScreen name={detail.param} />}
        {detail.kind === 'strategy' && <StrategyScreen name={detail.param} />}
        {detail.kind === 'articles' && <ArticleDetail slug={detail.param} />}
      </div>
    );
  }
  return <MacroTabs active={activeMacroTab(pathname)} />;
}

function MacroTabs({ active }: { active: MacroTabKey }) {
  const navigate = useNavigate();
  const [alertCount, setAlertCount] = useState(0);
  const content: Record<MacroTabKey, React.ReactNode> = {
    alerts: <AlertFeed onCount={setAlertCount} />,
    news: <NewsFeed />,
    oil: <OilTab />,
    data: <IndicatorScreen />,
    strategy: <StrategyScreen />,
    articles: <ArticleList />,
  };
  return (
    <div className="macro-page">
      <PageHeader title="宏观" />
      <OfflineDataAge paths={macroTabReads(active)} />
      <SwipeTabs
        activeKey={active}
        onChange={(key) => navigate(MACRO_TABS.find((tab) => tab.key === key)?.path ?? '/macro/news')}
        tabs={MACRO_TABS.map((tab) => ({
          key: tab.key,
          label:
            tab.key === 'alerts' && alertCount > 0 ? (
              <span className="macro-tab-with-badge">
                {tab.label}
                <Badge content={alertCount} className="macro-alert-badge" />
              </span>
            ) : (
              tab.label
            ),
          content: content[tab.key],
        }))}
      />
    </div>
  );
}
