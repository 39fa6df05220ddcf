// Economic information: news and alert feeds (/api/news, /api/alerts),
// indicators, strategies and articles, and the oil reads
// (/api/apizero/oil/…). Seeds its demo content on first start.
#pragma once

#include "backend/app/module.h"
#include "backend/auth/authenticator.h"
#include "backend/economic/document_store.h"
#include "backend/economic/economic_routes.h"
#include "backend/economic/feed_store.h"
#include "backend/economic/oil_routes.h"
#include "backend/economic/oil_store.h"
#include "backend/util/clock.h"

namespace tessel::backend::economic {

class EconomicModule final : public Module {
 public:
  EconomicModule(Database& db, const Clock& clock, Authenticator& auth)
      : clock_(clock),
        news_(db),
        alerts_(db),
        documents_(db),
        oil_(db),
        routes_(auth, news_, alerts_, documents_),
        oil_routes_(auth, oil_, clock) {}

  std::vector<Migration> migrations() const override;
  void seed() override;
  void register_routes(HttpServer& server) override;

 private:
  const Clock& clock_;
  NewsStore news_;
  AlertStore alerts_;
  DocumentStore documents_;
  OilStore oil_;
  EconomicRoutes routes_;
  OilRoutes oil_routes_;
};

}  // namespace tessel::backend::economic
