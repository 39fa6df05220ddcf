// /api/mihome/…: the home-sensor status, device histories and aliases,
// synchronisation, and the QR re-authorisation flow. With the test controls
// on, /api/mihome/test/… also lets the signed-in user play the phone app
// (mark the QR code scanned) and the cloud (force an authorisation state).
#pragma once

#include "backend/auth/authenticator.h"
#include "backend/monitor/reauth_flow.h"
#include "backend/monitor/sensor_service.h"
#include "backend/server/http_server.h"

namespace tessel::backend::monitor {

class SensorRoutes {
 public:
  SensorRoutes(Authenticator& auth, SensorService& sensors, ReauthFlows& flows, bool test_controls)
      : auth_(auth), sensors_(sensors), flows_(flows), test_controls_(test_controls) {}

  void register_on(HttpServer& server);

 private:
  void register_test_controls(HttpServer& server);

  Authenticator& auth_;
  SensorService& sensors_;
  ReauthFlows& flows_;
  bool test_controls_;
};

}  // namespace tessel::backend::monitor
