// Demo content of the economic area, written once on first start relative to
// that day and then kept: a deterministic generator, so every fresh data
// folder gets the same items at the same distances from its start.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "backend/economic/document_store.h"
#include "backend/economic/feed_store.h"
#include "backend/economic/oil_store.h"

namespace tessel::backend::economic {

inline constexpr int kSeedNewsCount = 320;
inline constexpr int kSeedAlertCount = 37;

// News of the last months, one collection run a day; `now_ms` is the start.
std::vector<NewsItem> seed_news(std::int64_t now_ms);
std::vector<Alert> seed_alerts(std::int64_t now_ms);
std::vector<nlohmann::json> seed_indicators(std::chrono::sys_days today);
std::vector<nlohmann::json> seed_strategies();
std::vector<Article> seed_articles(std::chrono::sys_days today);
// Prices written the day after each adjustment window of the last 200 days.
std::vector<OilPrice> seed_oil_prices(std::chrono::sys_days today);

}  // namespace tessel::backend::economic
