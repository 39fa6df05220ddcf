import { alertsPagePath, type Alert, type FeedPage } from '../../../api/macro/feeds';
import { fmtDateTime } from '../format';
import { FeedList } from './FeedList';
import { useFeed } from './useFeed';

/** 0.12345 → "12.3%". */
export function diffPercent(ratio: number): string {
  return `${(Math.round(ratio * 1000) / 10).toFixed(1)}%`;
}

export function AlertCard({ alert }: { alert: Alert }) {
  return (
    <div className="feed-card alert-card">
      <div className="alert-card-head">
        <span className="alert-card-name">{alert.indicatorName}</span>
        <span className="alert-card-period">{alert.period}</span>
      </div>
      <div className="alert-card-values">
        {`${alert.sourceA} = ${alert.valueA}  vs  ${alert.sourceB} = ${alert.valueB}`}
        <span className="alert-card-diff"> 差异 {diffPercent(alert.diffRatio)}</span>
      </div>
      <div className="alert-card-time">{fmtDateTime(alert.createdAt)}</div>
    </div>
  );
}

/** The alerts feed; every page reports the number of alerts to the badge. */
export function AlertFeed({ onCount }: { onCount: (count: number) => void }) {
  const feed = useFeed<Alert>(alertsPagePath, (page: FeedPage<Alert>) =>
    onCount(typeof page.total === 'number' ? page.total : (page.items ?? []).length),
  );
  return (
    <FeedList
      feed={feed}
      emptyText="暂无报警"
      renderItem={(alert) => <AlertCard key={alert.id} alert={alert} />}
    />
  );
}
