// The news and alert feeds: newest first, read a page at a time from a
// (time, id) key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/economic/feed_cursor.h"
#include "backend/store/database.h"
#include "backend/store/migrations.h"

namespace tessel::backend::economic {

struct NewsItem {
  std::int64_t id = 0;
  std::string title;
  std::optional<std::string> summary;
  std::optional<std::string> source;
  std::int64_t published_ms = 0;
  int impact_rank = 0;
  std::optional<std::string> content;  // absent on older items
  std::optional<std::string> url;
};

struct Alert {
  std::int64_t id = 0;
  std::string indicator_name;
  std::string period;
  std::string source_a;
  double value_a = 0;
  std::string source_b;
  double value_b = 0;
  double diff_ratio = 0;
  std::int64_t created_ms = 0;
};

template <class Item>
struct FeedPage {
  std::vector<Item> items;
  std::optional<FeedKey> next;  // key of the last item when more follow
};

std::vector<Migration> feed_migrations();

class NewsStore {
 public:
  explicit NewsStore(Database& db) : db_(db) {}
  FeedPage<NewsItem> page(int limit, const std::optional<FeedKey>& after);
  std::optional<NewsItem> find(std::int64_t id);
  std::int64_t count();
  void insert_all(const std::vector<NewsItem>& items);

 private:
  Database& db_;
};

class AlertStore {
 public:
  explicit AlertStore(Database& db) : db_(db) {}
  FeedPage<Alert> page(int limit, const std::optional<FeedKey>& after);
  std::int64_t count();
  void insert_all(const std::vector<Alert>& alerts);

 private:
  Database& db_;
};

}  // namespace tessel::backend::economic
