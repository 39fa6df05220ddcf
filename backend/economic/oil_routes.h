// The oil reads under /api/apizero/oil: the next adjustment's forecast, the
// Zhejiang price history, the adjustment calendar of a year (fetched once,
// then answered from the backend's cache) and the provincial prices.
#pragma once

#include "backend/auth/authenticator.h"
#include "backend/economic/oil_store.h"
#include "backend/server/http_server.h"
#include "backend/util/clock.h"

namespace tessel::backend::economic {

class OilRoutes {
 public:
  OilRoutes(Authenticator& auth, OilStore& oil, const Clock& clock) : auth_(auth), oil_(oil), clock_(clock) {}

  void register_on(HttpServer& server);

 private:
  nlohmann::json forecast();
  nlohmann::json schedule(int year);
  nlohmann::json province_prices();

  Authenticator& auth_;
  OilStore& oil_;
  const Clock& clock_;
};

}  // namespace tessel::backend::economic
