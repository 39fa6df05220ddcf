// Check-in: habits with their checks and calendar (/api/checkin/…), and
// checklists with templates (/api/checklists/…). Seeds the read-only preset
// templates on first start.
#pragma once

#include "backend/app/module.h"
#include "backend/auth/authenticator.h"
#include "backend/checkin/checklist_routes.h"
#include "backend/checkin/checklist_store.h"
#include "backend/checkin/export_routes.h"
#include "backend/checkin/habit_routes.h"
#include "backend/checkin/habit_store.h"

namespace tessel::backend::checkin {

class CheckinModule final : public Module {
 public:
  CheckinModule(Database& db, const Clock& clock, Authenticator& auth)
      : habits_(db, clock),
        lists_(db, clock),
        templates_(db, clock),
        habit_routes_(auth, habits_, clock),
        checklist_routes_(auth, lists_, templates_),
        export_routes_(auth, db) {}

  std::vector<Migration> migrations() const override;
  void seed() override;
  void register_routes(HttpServer& server) override;

 private:
  HabitStore habits_;
  ChecklistStore lists_;
  TemplateStore templates_;
  HabitRoutes habit_routes_;
  ChecklistRoutes checklist_routes_;
  ExportRoutes export_routes_;
};

}  // namespace tessel::backend::checkin
