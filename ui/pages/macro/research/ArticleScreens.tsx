import { List } from 'antd-mobile';
import { useMemo } from 'react';
import { useNavigate } from 'react-router-dom';
import { ARTICLES_PATH, articlePath, type Article, type ArticleSummary } from '../../../api/macro/research';
import { DetailBar } from '../DetailBar';
import { EmptyText, LoadingText, RedBanner } from '../ScreenStates';
import { useRead } from '../useRead';
import { sanitiseArticleHtml } from './articleHtml';

export function ArticleList() {
  const navigate = useNavigate();
  const { data, error, loading } = useRead<{ articles?: ArticleSummary[] }>(ARTICLES_PATH);
  if (loading) return <LoadingText />;
  if (error) return <RedBanner text={error} />;
  const articles = data?.articles ?? [];
  if (articles.length === 0) return <EmptyText text="暂无文章" />;
  return (
    <div className="macro-list-screen">
      <h2 className="macro-list-heading">经济文章</h2>
      {articles.map((article) => (
        <List key={article.id} className="macro-list article-card">
          <List.Item
            arrowIcon
            description={
              <>
                <div className="article-card-date">{article.date}</div>
                <div className="article-card-excerpt">{article.excerpt}</div>
              </>
            }
            onClick={() => navigate(`/macro/articles/${encodeURIComponent(article.slug)}`)}
          >
            {article.title}
          </List.Item>
        </List>
      ))}
    </div>
  );
}

export function ArticleDetail({ slug }: { slug: string }) {
  const navigate = useNavigate();
  const { data, error, loading } = useRead<{ article?: Article }>(articlePath(slug));
  const article = data?.article;
  const html = useMemo(() => (article ? sanitiseArticleHtml(article.contentHtml ?? '') : ''), [article]);

  let body;
  if (loading) body = <LoadingText />;
  else if (error) body = <RedBanner text={error} />;
  else if (!article) body = <div className="macro-loading">文章不存在</div>;
  else {
    body = (
      <article className="macro-panel article-detail">
        <h1 className="article-detail-title">{article.title}</h1>
        <div className="article-detail-date">{article.date}</div>
        <div className="article-body" dangerouslySetInnerHTML={{ __html: html }} />
      </article>
    );
  }
  return (
    <div className="macro-detail">
      <DetailBar title="文章详情" read={articlePath(slug)} onBack={() => navigate(-1)} />
      {body}
    </div>
  );
}
