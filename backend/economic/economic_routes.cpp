#include "backend/economic/economic_routes.h"

#include <charconv>

#include "backend/economic/economic_messages.h"
#include "backend/economic/query_values.h"
#include "backend/server/api_error.h"
#include "backend/server/respond.h"
#include "backend/util/iso_time.h"

namespace tessel::backend::economic {

namespace {

using nlohmann::json;
using Req = const Request&;
using Res = Response&;

json news_json(const NewsItem& item) {
  json out{{"id", item.id},
           {"title", item.title},
           {"publishedAt", format_iso_utc(item.published_ms)},
           {"impactRank", item.impact_rank}};
  if (item.summary) out["summary"] = *item.summary;
  if (item.source) out["source"] = *item.source;
  if (item.content) out["content"] = *item.content;
  if (item.url) out["url"] = *item.url;
  return out;
}

json alert_json(const Alert& alert) {
  return {{"id", alert.id},
          {"indicatorName", alert.indicator_name},
          {"period", alert.period},
          {"sourceA", alert.source_a},
          {"valueA", alert.value_a},
          {"sourceB", alert.source_b},
          {"valueB", alert.value_b},
          {"diffRatio", alert.diff_ratio},
          {"createdAt", format_iso_utc(alert.created_ms)}};
}

int page_size(Req req) { return query_int(req, "limit", kDefaultPageSize, 1, kMaxPageSize, kMessageBadLimit); }

template <class Decode>
std::optional<FeedKey> page_cursor(Req req, Decode decode) {
  const std::string text = req.get_param_value("cursor");
  if (text.empty()) return std::nullopt;
  std::optional<FeedKey> key = decode(text);
  if (!key) throw ApiError::bad_request(kMessageBadCursor);
  return key;
}

std::int64_t news_id(Req req) {
  const std::string text = req.matches[1];
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || id <= 0) {
    throw ApiError::bad_request(kMessageBadNewsId);
  }
  return id;
}

}  // namespace

void EconomicRoutes::register_on(HttpServer& server) {
  server.get("/api/news", [this](Req req, Res res) {
    auth_.require_user(req);
    const int limit = page_size(req);
    const FeedPage<NewsItem> page = news_.page(limit, page_cursor(req, decode_news_cursor));
    json items = json::array();
    for (const NewsItem& item : page.items) items.push_back(news_json(item));
    respond_json(res, {{"items", std::move(items)},
                       {"nextCursor", page.next ? json(encode_news_cursor(*page.next)) : json(nullptr)}});
  });
  server.get("/api/news/([^/]+)", [this](Req req, Res res) {
    auth_.require_user(req);
    const std::optional<NewsItem> item = news_.find(news_id(req));
    if (!item) throw ApiError::not_found(kMessageNewsNotFound);
    respond_json(res, {{"item", news_json(*item)}});
  });
  server.get("/api/alerts", [this](Req req, Res res) {
    auth_.require_user(req);
    const int limit = page_size(req);
    const FeedPage<Alert> page = alerts_.page(limit, page_cursor(req, decode_alert_cursor));
    json items = json::array();
    for (const Alert& alert : page.items) items.push_back(alert_json(alert));
    respond_json(res, {{"items", std::move(items)},
                       {"nextCursor", page.next ? json(encode_alert_cursor(*page.next)) : json(nullptr)},
                       {"total", alerts_.count()}});
  });

  server.get("/api/indicators", [this](Req req, Res res) {
    auth_.require_user(req);
    respond_json(res, {{"indicators", documents_.list(kKindIndicator)}});
  });
  server.get("/api/strategies", [this](Req req, Res res) {
    auth_.require_user(req);
    respond_json(res, {{"strategies", documents_.list(kKindStrategy)}});
  });
  server.get("/api/articles", [this](Req req, Res res) {
    auth_.require_user(req);
    json articles = json::array();
    for (const Article& article : documents_.articles()) {
      articles.push_back({{"id", article.id},
                          {"slug", article.slug},
                          {"title", article.title},
                          {"date", article.date},
                          {"excerpt", article.excerpt}});
    }
    respond_json(res, {{"articles", std::move(articles)}});
  });
  // Slugs may hold "/" (sent percent-encoded); the pattern sees the decoded path.
  server.get("/api/articles/(.+)", [this](Req req, Res res) {
    auth_.require_user(req);
    const std::optional<Article> article = documents_.article(req.matches[1]);
    if (!article) throw ApiError::not_found(kMessageArticleNotFound);
    respond_json(res, {{"article",
                        {{"id", article->id},
                         {"slug", article->slug},
                         {"title", article->title},
                         {"date", article->date},
                         {"contentHtml", article->content_html}}}});
  });
}

}  // namespace tessel::backend::economic
