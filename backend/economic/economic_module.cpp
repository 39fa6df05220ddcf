#include "backend/economic/economic_module.h"

#include "backend/checkin/dates.h"
#include "backend/economic/economic_seed.h"
#include "backend/util/log.h"

namespace tessel::backend::economic {

std::vector<Migration> EconomicModule::migrations() const {
  std::vector<Migration> all = feed_migrations();
  for (Migration& migration : document_migrations()) all.push_back(std::move(migration));
  for (Migration& migration : oil_migrations()) all.push_back(std::move(migration));
  return all;
}

// Each kind is seeded only while its table is empty, so a restart keeps
// what the first start wrote.
void EconomicModule::seed() {
  const TimePoint now = clock_.now();
  const std::int64_t now_ms = to_unix_ms(now);
  const auto today = checkin::shanghai_day(now);
  bool seeded = false;
  if (news_.count() == 0) {
    news_.insert_all(seed_news(now_ms));
    seeded = true;
  }
  if (alerts_.count() == 0) {
    alerts_.insert_all(seed_alerts(now_ms));
    seeded = true;
  }
  if (documents_.count(kKindIndicator) == 0) {
    documents_.insert_all(kKindIndicator, seed_indicators(today));
    seeded = true;
  }
  if (documents_.count(kKindStrategy) == 0) {
    documents_.insert_all(kKindStrategy, seed_strategies());
    seeded = true;
  }
  if (documents_.articles().empty()) {
    documents_.insert_articles(seed_articles(today));
    seeded = true;
  }
  if (oil_.count() == 0) {
    oil_.insert_all(seed_oil_prices(today));
    seeded = true;
  }
  if (seeded) log_line("[economic]", "seeded the demo news, indicators, articles and oil prices");
}

void EconomicModule::register_routes(HttpServer& server) {
  routes_.register_on(server);
  oil_routes_.register_on(server);
}

}  // namespace tessel::backend::economic
