// The checklist and template routes under /api/checklists, for the
// signed-in user only; presets are visible to everybody and read-only.
#pragma once

#include <nlohmann/json.hpp>

#include "backend/auth/authenticator.h"
#include "backend/checkin/checklist_store.h"
#include "backend/server/http_server.h"

namespace tessel::backend::checkin {

inline constexpr int kMaxChecklists = 500;
inline constexpr int kMaxChecklistItems = 200;
inline constexpr int kMaxTemplates = 200;
inline constexpr std::size_t kMaxTemplateItems = 100;

// A checklist with its items and progress: total, done, percent (done /
// total, 0 for an empty list) and completed (at least one item, all done).
nlohmann::json checklist_json(const Checklist& list);
nlohmann::json template_json(const ChecklistTemplate& found);

class ChecklistRoutes {
 public:
  ChecklistRoutes(Authenticator& auth, ChecklistStore& lists, TemplateStore& templates)
      : auth_(auth), lists_(lists), templates_(templates) {}

  // Registers the template routes first: "/api/checklists/templates" would
  // otherwise be taken for a checklist id.
  void register_on(HttpServer& server);

 private:
  Checklist require_list(const std::string& user_id, std::int64_t id);
  ChecklistTemplate require_template(const std::string& user_id, std::int64_t id);
  ChecklistTemplate require_own_template(const std::string& user_id, std::int64_t id);

  void create_list(const Request& req, Response& res);
  void update_list(const Request& req, Response& res);
  void duplicate_list(const Request& req, Response& res);
  void add_item(const Request& req, Response& res);
  void update_item(const Request& req, Response& res);
  void check_all(const Request& req, Response& res);
  void create_template(const Request& req, Response& res);
  void update_template(const Request& req, Response& res);

  Authenticator& auth_;
  ChecklistStore& lists_;
  TemplateStore& templates_;
};

}  // namespace tessel::backend::checkin
