import { useNavigate } from 'react-router-dom';
import { newsItemPath, type NewsItem } from '../../api/macro/feeds';
import { DetailBar } from './DetailBar';
import { fmtDate, normaliseNewsBody } from './format';
import { isWebAddress, openExternal } from './openExternal';
import { LoadingText, RedBanner } from './ScreenStates';
import { useRead } from './useRead';

export function NewsDetail({ id }: { id: string }) {
  const navigate = useNavigate();
  const { data, error, loading } = useRead<{ item?: NewsItem }>(newsItemPath(id));
  const item = data?.item;

  let body;
  if (loading) body = <LoadingText />;
  else if (error) body = <RedBanner text={error} />;
  else if (!item) body = <div className="macro-loading">新闻不存在</div>;
  else {
    const hasContent = Boolean(item.content);
    body = (
      <article className="macro-panel news-detail">
        <h1 className="news-detail-title">{item.title}</h1>
        <div className="news-detail-meta">
          <span>
            {item.source || '未知来源'} · {fmtDate(item.publishedAt)} · #{item.impactRank}
          </span>
          {isWebAddress(item.url) && (
            <a
              className="news-detail-link"
              href={item.url}
              target="_blank"
              rel="noopener noreferrer"
              onClick={(event) => {
                event.preventDefault();
                openExternal(item.url as string);
              }}
            >
              原文链接
            </a>
          )}
        </div>
        <div className="news-detail-body">{normaliseNewsBody(hasContent ? item.content : item.summary)}</div>
        {!hasContent && <div className="news-detail-note">（本条暂无全文，仅摘要）</div>}
      </article>
    );
  }
  return (
    <div className="macro-detail">
      <DetailBar title="新闻详情" read={newsItemPath(id)} onBack={() => navigate(-1)} />
      {body}
    </div>
  );
}
