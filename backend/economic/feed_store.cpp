/*
 * Keeps news and alerts in two SQL tables and reads them newest first, one page at a time. Both
 * stores share read_page and differ in the columns, row reader and key function they hand to it. A
 * page's next key, passed back as after, continues behind the last item; an empty next ends the
 * feed. Real numbers pass through real_text on the way in and real_of on the way out, so the two
 * must stay a pair.
 */
#include "backend/economic/feed_store.h"

#include "backend/economic/real_values.h"

namespace tessel::backend::economic {

namespace {

// The column order is fixed by the indexes in read_news, and the trailing space is needed because
// WHERE is appended directly.
constexpr const char* kNewsColumns =
    "SELECT id, title, summary, source, published_ms, impact_rank, content, url FROM economic_news ";
constexpr const char* kAlertColumns =
    "SELECT id, indicator_name, period, source_a, value_a, source_b, value_b, diff_ratio, created_ms "
    "FROM economic_alerts ";

// Fills the struct by position, so the order must follow both the member order of NewsItem and the
// select list.
NewsItem read_news(Statement& row) {
  return NewsItem{row.column_int(0),           row.column_text(1),         row.column_optional_text(2),
                  row.column_optional_text(3), row.column_int(4),          static_cast<int>(row.column_int(5)),
                  row.column_optional_text(6), row.column_optional_text(7)};
}

// The three real columns are fetched as text and converted by real_of, matching how insert_all
// binds them.
Alert read_alert(Statement& row) {
  return Alert{row.column_int(0),           row.column_text(1),          row.column_text(2),
               row.column_text(3),          real_of(row.column_text(4)), row.column_text(5),
               real_of(row.column_text(6)), real_of(row.column_text(7)), row.column_int(8)};
}

// One row more than asked tells whether another page follows.
template <class Item, class Read, class KeyOf>
FeedPage<Item> read_page(Database& db, const std::string& select, const char* time_column, int limit,
                         const std::optional<FeedKey>& after, Read read, KeyOf key_of) {
  // The id settles ties between equal times; without it, items of the same millisecond could be
  // skipped or repeated between pages.
  const std::string order = std::string(" ORDER BY ") + time_column + " DESC, id DESC LIMIT ?";
  auto session = db.read();
  // The pair comparison looks at the time first, then the id. After (1000, 7) come (1000, 6) and
  // (999, 9), but not (1000, 8).
  Statement query = after ? session->prepare(select + "WHERE (" + time_column + ", id) < (?, ?)" + order)
                          : session->prepare(select + order);
  // The limit is the first parameter on an opening page and the third after a key, hence the
  // running index.
  int index = 1;
  if (after) {
    query.bind(index++, after->unix_ms);
    query.bind(index++, after->id);
  }
  query.bind(index, static_cast<std::int64_t>(limit) + 1);
  FeedPage<Item> page;
  while (query.step()) page.items.push_back(read(query));
  // With a limit of 20, a 21st row is dropped and the 20th supplies the key; exactly 20 rows leave
  // next empty. The limit must be at least 1, since back() needs an item.
  if (page.items.size() > static_cast<std::size_t>(limit)) {
    page.items.resize(static_cast<std::size_t>(limit));
    page.next = key_of(page.items.back());
  }
  return page;
}

// Expects a query whose first column is the count; no row counts as 0.
std::int64_t count_rows(Database& db, const char* sql) {
  auto session = db.lock();
  Statement query = session->prepare(sql);
  return query.step() ? query.column_int(0) : 0;
}

}  // namespace

// Each index repeats the sort order of its feed, so a page can be read along it. The statements
// create tables unconditionally and therefore fail if the tables already exist.
std::vector<Migration> feed_migrations() {
  return {
      {"economic/001_feeds",
       "CREATE TABLE economic_news ("
       "  id INTEGER PRIMARY KEY,"
       "  title TEXT NOT NULL,"
       "  summary TEXT,"
       "  source TEXT,"
       "  published_ms INTEGER NOT NULL,"
       "  impact_rank INTEGER NOT NULL,"
       "  content TEXT,"
       "  url TEXT);"
       "CREATE INDEX economic_news_feed ON economic_news (published_ms DESC, id DESC);"
       "CREATE TABLE economic_alerts ("
       "  id INTEGER PRIMARY KEY,"
       "  indicator_name TEXT NOT NULL,"
       "  period TEXT NOT NULL,"
       "  source_a TEXT NOT NULL,"
       "  value_a REAL NOT NULL,"
       "  source_b TEXT NOT NULL,"
       "  value_b REAL NOT NULL,"
       "  diff_ratio REAL NOT NULL,"
       "  created_ms INTEGER NOT NULL);"
       "CREATE INDEX economic_alerts_feed ON economic_alerts (created_ms DESC, id DESC);"},
  };
}

FeedPage<NewsItem> NewsStore::page(int limit, const std::optional<FeedKey>& after) {
  return read_page<NewsItem>(db_, kNewsColumns, "published_ms", limit, after, read_news, [](const NewsItem& item) {
    return FeedKey{item.published_ms, item.id};
  });
}

std::optional<NewsItem> NewsStore::find(std::int64_t id) {
  auto session = db_.read();
  Statement query = session->prepare(std::string(kNewsColumns) + "WHERE id = ?");
  query.bind(1, id);
  if (!query.step()) return std::nullopt;
  return read_news(query);
}

std::int64_t NewsStore::count() { return count_rows(db_, "SELECT count(*) FROM economic_news"); }

// Writes all items in one transaction and with their own ids; an id already in the table violates
// the primary key.
void NewsStore::insert_all(const std::vector<NewsItem>& items) {
  auto session = db_.lock();
  session->transaction([&] {
    for (const NewsItem& item : items) {
      session
          ->prepare(
              "INSERT INTO economic_news (id, title, summary, source, published_ms, impact_rank, content, url) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
          .bind(1, item.id)
          .bind(2, item.title)
          .bind(3, item.summary)
          .bind(4, item.source)
          .bind(5, item.published_ms)
          .bind(6, static_cast<std::int64_t>(item.impact_rank))
          .bind(7, item.content)
          .bind(8, item.url)
          .run();
    }
  });
}

FeedPage<Alert> AlertStore::page(int limit, const std::optional<FeedKey>& after) {
  return read_page<Alert>(db_, kAlertColumns, "created_ms", limit, after, read_alert, [](const Alert& alert) {
    return FeedKey{alert.created_ms, alert.id};
  });
}

std::int64_t AlertStore::count() { return count_rows(db_, "SELECT count(*) FROM economic_alerts"); }

// Bind positions follow the column list, so a new column means changing the list, the placeholders
// and the numbers after it together.
void AlertStore::insert_all(const std::vector<Alert>& alerts) {
  auto session = db_.lock();
  session->transaction([&] {
    for (const Alert& alert : alerts) {
      session
          ->prepare(
              "INSERT INTO economic_alerts (id, indicator_name, period, source_a, value_a, source_b, value_b,"
              " diff_ratio, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
          .bind(1, alert.id)
          .bind(2, alert.indicator_name)
          .bind(3, alert.period)
          .bind(4, alert.source_a)
          .bind(5, real_text(alert.value_a))
          .bind(6, alert.source_b)
          .bind(7, real_text(alert.value_b))
          .bind(8, real_text(alert.diff_ratio))
          .bind(9, alert.created_ms)
          .run();
    }
  });
}

}  // namespace tessel::backend::economic
