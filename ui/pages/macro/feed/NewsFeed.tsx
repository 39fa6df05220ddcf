import { useNavigate } from 'react-router-dom';
import { newsPagePath, type NewsItem } from '../../../api/macro/feeds';
import { fmtDate } from '../format';
import { FeedList } from './FeedList';
import { useFeed } from './useFeed';

export function NewsCard({ item, onOpen }: { item: NewsItem; onOpen: () => void }) {
  return (
    <div className="feed-card news-card" onClick={onOpen} role="link">
      <div className="news-card-title">{item.title}</div>
      {item.summary ? <div className="news-card-summary">{item.summary}</div> : null}
      <div className="news-card-meta">
        <span>{item.source || '未知来源'}</span>
        <span>{fmtDate(item.publishedAt)}</span>
        <span className="news-card-rank">#{item.impactRank}</span>
      </div>
    </div>
  );
}

export function NewsFeed() {
  const navigate = useNavigate();
  const feed = useFeed<NewsItem>(newsPagePath);
  return (
    <FeedList
      feed={feed}
      emptyText="暂无新闻"
      renderItem={(item) => (
        <NewsCard
          key={item.id}
          item={item}
          onOpen={() => navigate(`/macro/news/${encodeURIComponent(String(item.id))}`)}
        />
      )}
    />
  );
}
