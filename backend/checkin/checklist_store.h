// Checklists, their items and checklist templates in SQLite. Lists and
// items are scoped to one user; templates are the user's own plus the
// read-only presets (no owner, `builtin`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/store/database.h"
#include "backend/store/migrations.h"
#include "backend/util/clock.h"

namespace tessel::backend::checkin {

struct ChecklistItem {
  std::int64_t id = 0;
  std::string title;
  std::string note;
  bool done = false;
};

struct Checklist {
  std::int64_t id = 0;
  std::string title;
  std::string scene;
  bool archived = false;
  std::vector<ChecklistItem> items;  // display order
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;
};

struct TemplateItem {
  std::string title;
  std::string note;
};

struct ChecklistTemplate {
  std::int64_t id = 0;
  std::string name;
  std::string scene;
  bool builtin = false;
  std::vector<TemplateItem> items;
};

std::vector<Migration> checklist_migrations();

class ChecklistStore {
 public:
  ChecklistStore(Database& db, const Clock& clock) : db_(db), clock_(clock) {}

  // Newest first.
  std::vector<Checklist> list(const std::string& user_id, bool archived);
  std::optional<Checklist> find(const std::string& user_id, std::int64_t id);

  // A new active list holding `items`, none of them done. Nothing when the
  // user already has `max_lists` lists (checked and written in one step).
  std::optional<Checklist> create(const std::string& user_id, const std::string& title, const std::string& scene,
                                  const std::vector<TemplateItem>& items, std::int64_t max_lists);
  void set_archived(std::int64_t id, bool archived);
  void remove(std::int64_t id);

  // The item and the id of its list, when the list belongs to the user.
  std::optional<std::pair<std::int64_t, ChecklistItem>> find_item(const std::string& user_id, std::int64_t item_id);
  // Nothing when the list already holds `max_items` items.
  std::optional<ChecklistItem> add_item(std::int64_t checklist_id, const std::string& title, const std::string& note,
                                        std::int64_t max_items);
  void update_item(std::int64_t item_id, std::optional<bool> done, const std::optional<std::string>& title,
                   const std::optional<std::string>& note);
  void remove_item(std::int64_t item_id);
  void set_all_done(std::int64_t checklist_id, bool done);

 private:
  std::vector<ChecklistItem> items_of(Connection& connection, std::int64_t checklist_id);
  void touch(Connection& connection, std::int64_t checklist_id);

  Database& db_;
  const Clock& clock_;
};

class TemplateStore {
 public:
  TemplateStore(Database& db, const Clock& clock) : db_(db), clock_(clock) {}

  // Presets and the user's own, oldest first.
  std::vector<ChecklistTemplate> list(const std::string& user_id);
  std::optional<ChecklistTemplate> find(const std::string& user_id, std::int64_t id);
  std::int64_t count_builtin();

  // Nothing when the user already has `max_own` templates (checked and
  // written in one step).
  std::optional<ChecklistTemplate> create(const std::string& user_id, const std::string& name, const std::string& scene,
                                          const std::vector<TemplateItem>& items, std::int64_t max_own);
  ChecklistTemplate create_preset(const std::string& name, const std::string& scene,
                                  const std::vector<TemplateItem>& items);
  void update(std::int64_t id, const std::optional<std::string>& name, const std::optional<std::string>& scene,
              const std::optional<std::vector<TemplateItem>>& items);
  void remove(std::int64_t id);

 private:
  // No `owner` makes a preset.
  std::optional<ChecklistTemplate> insert(const std::optional<std::string>& owner, const std::string& name,
                                          const std::string& scene, const std::vector<TemplateItem>& items,
                                          std::int64_t max_own);
  std::vector<TemplateItem> items_of(Connection& connection, std::int64_t template_id);
  void replace_items(Connection& connection, std::int64_t template_id, const std::vector<TemplateItem>& items);

  Database& db_;
  const Clock& clock_;
};

}  // namespace tessel::backend::checkin
