// Indicators, strategies and articles. Indicator and strategy series are kept
// as the JSON documents they are served as: their points may carry values
// that are not numbers, and the UI shows them as received.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/store/database.h"
#include "backend/store/migrations.h"

namespace tessel::backend::economic {

inline constexpr const char* kKindIndicator = "indicator";
inline constexpr const char* kKindStrategy = "strategy";

struct Article {
  std::int64_t id = 0;
  std::string slug;
  std::string title;
  std::string date;
  std::string excerpt;
  std::string content_html;
};

std::vector<Migration> document_migrations();

class DocumentStore {
 public:
  explicit DocumentStore(Database& db) : db_(db) {}

  // Documents of one kind in their seeded order.
  std::vector<nlohmann::json> list(const std::string& kind);
  std::int64_t count(const std::string& kind);
  void insert_all(const std::string& kind, const std::vector<nlohmann::json>& documents);

  std::vector<Article> articles();
  std::optional<Article> article(const std::string& slug);
  void insert_articles(const std::vector<Article>& articles);

 private:
  Database& db_;
};

}  // namespace tessel::backend::economic
