/*
 * Joins the check-in area to the backend: it merges the table migrations, seeds the preset
 * templates and registers the three groups of routes. Seeding writes through the template store,
 * so the migrations must have run before it.
 */
#include "backend/checkin/checkin_module.h"

#include "backend/util/log.h"

namespace tessel::backend::checkin {

namespace {

struct Preset {
  const char* name;
  const char* scene;
  std::vector<TemplateItem> items;
};

// Built on the first call, so a start that finds the presets already seeded never builds the list.
const std::vector<Preset>& presets() {
  static const std::vector<Preset> all = {
      {"出差",
       "出差",
       {{"身份证", ""},
        {"手机充电器", ""},
        {"笔记本电脑", "连同电源适配器"},
        {"换洗衣物", ""},
        {"洗漱用品", ""},
        {"雨伞", "出发前看天气"}}},
      {"露营",
       "户外",
       {{"帐篷", ""}, {"睡袋", ""}, {"防潮垫", ""}, {"头灯", "备用电池"}, {"驱蚊液", ""}, {"饮用水", ""}}},
      {"出门前", "日常", {{"钥匙", ""}, {"手机", ""}, {"钱包", ""}, {"关灯", ""}, {"关窗", ""}}},
  };
  return all;
}

}  // namespace

std::vector<Migration> CheckinModule::migrations() const {
  std::vector<Migration> all = habit_migrations();
  // Habit migrations come first, and each group keeps its own order.
  for (Migration& migration : checklist_migrations()) all.push_back(std::move(migration));
  return all;
}

void CheckinModule::seed() {
  // One built-in template is enough to skip seeding, so a preset added to the list later does not
  // reach a database that already has some.
  if (templates_.count_builtin() > 0) return;
  for (const Preset& preset : presets()) templates_.create_preset(preset.name, preset.scene, preset.items);
  log_line("[checkin]", "seeded the preset checklist templates");
}

void CheckinModule::register_routes(HttpServer& server) {
  habit_routes_.register_on(server);
  checklist_routes_.register_on(server);
  export_routes_.register_on(server);
}

}  // namespace tessel::backend::checkin
