// Reads of the economic tab: the news and alert feeds, indicators,
// strategies and articles (all under /api, signed in).
#pragma once

#include "backend/auth/authenticator.h"
#include "backend/economic/document_store.h"
#include "backend/economic/feed_store.h"
#include "backend/server/http_server.h"

namespace tessel::backend::economic {

inline constexpr int kDefaultPageSize = 10;
inline constexpr int kMaxPageSize = 50;

class EconomicRoutes {
 public:
  EconomicRoutes(Authenticator& auth, NewsStore& news, AlertStore& alerts, DocumentStore& documents)
      : auth_(auth), news_(news), alerts_(alerts), documents_(documents) {}

  void register_on(HttpServer& server);

 private:
  Authenticator& auth_;
  NewsStore& news_;
  AlertStore& alerts_;
  DocumentStore& documents_;
};

}  // namespace tessel::backend::economic
