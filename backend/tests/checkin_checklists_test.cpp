// Checklists and templates over real HTTP: presets, creating from a
// template, progress, check-all, duplicate, archive, validation, ownership.
#include <gtest/gtest.h>

#include "checkin_test_support.h"

namespace tessel::backend::testing {
namespace {

using nlohmann::json;
using ChecklistsTest = CheckinTest;

// Gathers the four progress fields into one object, so that a single comparison covers them all
// and a failure prints them together. percent is a fraction from 0 to 1, not a number out of 100.
json progress_of(const json& list) {
  return {{"total", list.at("total")},
          {"done", list.at("done")},
          {"percent", list.at("percent")},
          {"completed", list.at("completed")}};
}

// Presets are found by their builtin flag, so tests depend on no particular id or name. If there
// is none, the failure is recorded and a null value returned, on which the caller's at() then
// throws.
json first_preset(const json& templates) {
  for (const json& t : templates.at("items")) {
    if (t.at("builtin") == true) return t;
  }
  ADD_FAILURE() << "no preset template";
  return {};
}

TEST_F(ChecklistsTest, PresetsAreSeededOnceAndReadOnly) {
  const json templates = get("/api/checklists/templates").body;
  std::size_t presets = 0;
  for (const json& t : templates.at("items")) {
    if (t.at("builtin") == true) {
      ++presets;
      EXPECT_FALSE(t.at("items").empty()) << t;
      EXPECT_TRUE(t.at("items").at(0).contains("note"));
    }
  }
  // A lower bound, so that adding presets does not break the test.
  EXPECT_GE(presets, 3u);
  // The data folder outlives the restart, so the backend starts a second time on a database that
  // already holds the presets. An unchanged number of templates shows that they were not inserted
  // again.
  restart();
  token_ = sign_in();
  EXPECT_EQ(get("/api/checklists/templates").body.at("items").size(), templates.at("items").size());

  const std::string path = "/api/checklists/templates/" + std::to_string(first_preset(templates).at("id").get<int>());
  // Elements of a braced list are evaluated left to right, so the rename and then the delete have
  // both been sent before the first answer is checked. The read after the loop confirms that the
  // preset is still there.
  for (const JsonAnswer& answer : {put(path, {{"name", "改名"}}), del(path)}) {
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.body, (json{{"error", "预置模板不能修改或删除"}}));
  }
  EXPECT_EQ(get(path).status, 200);
}

TEST_F(ChecklistsTest, CreatingFromATemplateCopiesItsItemsAndScene) {
  const json preset = first_preset(get("/api/checklists/templates").body);
  // Three rules meet in this request: the title is trimmed, an empty scene falls back to that of
  // the template, and templateId travels as a string although the template's own id is a number.
  JsonAnswer answer =
      post("/api/checklists",
           {{"title", " 出差 · 杭州 "}, {"scene", ""}, {"templateId", std::to_string(preset.at("id").get<int>())}});
  ASSERT_EQ(answer.status, 201) << answer.body;
  const json list = answer.body.at("item");
  EXPECT_EQ(list.at("title"), "出差 · 杭州");
  EXPECT_EQ(list.at("scene"), preset.at("scene"));
  ASSERT_EQ(list.at("items").size(), preset.at("items").size());
  EXPECT_EQ(list.at("items").at(0).at("title"), preset.at("items").at(0).at("title"));
  EXPECT_EQ(list.at("items").at(0).at("done"), false);
  EXPECT_EQ(list.at("archived"), false);

  answer = post("/api/checklists", {{"title", "空白"}, {"scene", ""}});
  EXPECT_EQ(answer.status, 201);
  // An empty list is the edge case of the progress sums: percent is 0 instead of a division by
  // zero, and the list is not completed even though done equals total.
  EXPECT_EQ(progress_of(answer.body.at("item")),
            (json{{"total", 0}, {"done", 0}, {"percent", 0.0}, {"completed", false}}));

  answer = post("/api/checklists", {{"title", "无此模板"}, {"templateId", "424242"}});
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.body, (json{{"error", "模板不存在"}}));
  // Newest first.
  const json lists = get("/api/checklists?archived=0").body.at("items");
  // Exactly two lists: the request with the unknown template was refused without leaving a list
  // behind.
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].at("title"), "空白");
}

TEST_F(ChecklistsTest, ProgressFollowsItemsAndCheckAll) {
  const auto id = post("/api/checklists", {{"title", "露营"}}).body.at("item").at("id").get<int>();
  const std::string base = "/api/checklists/" + std::to_string(id);
  std::vector<int> items;
  for (const char* title : {"帐篷", "睡袋", "头灯"}) {
    const JsonAnswer answer = post(base + "/items", {{"title", title}});
    ASSERT_EQ(answer.status, 201) << answer.body;
    EXPECT_EQ(answer.body.at("item").at("done"), false);
    items.push_back(answer.body.at("item").at("id").get<int>());
  }
  EXPECT_EQ(put("/api/checklists/items/" + std::to_string(items[0]), {{"done", true}}).status, 200);
  json list = get(base).body.at("item");
  // One of three items is done. The fraction is compared exactly, which works because the JSON
  // text carries enough digits to read back the same double.
  EXPECT_EQ(progress_of(list), (json{{"total", 3}, {"done", 1}, {"percent", 1.0 / 3.0}, {"completed", false}}));
  // Items keep the order in which they were added, and ticking the first one does not move it.
  EXPECT_EQ(list.at("items").at(2).at("title"), "头灯");

  JsonAnswer answer = post(base + "/check-all", {{"done", true}});
  EXPECT_EQ(progress_of(answer.body.at("item")),
            (json{{"total", 3}, {"done", 3}, {"percent", 1.0}, {"completed", true}}));
  // Deleting one of the three items must lower the total too, so the next answer counts 0 of 2.
  // Unticking everything also takes the list out of the completed state.
  EXPECT_EQ(del("/api/checklists/items/" + std::to_string(items[1])).status, 200);
  answer = post(base + "/check-all", {{"done", false}});
  EXPECT_EQ(progress_of(answer.body.at("item")),
            (json{{"total", 2}, {"done", 0}, {"percent", 0.0}, {"completed", false}}));
  // A string is refused, not converted to a boolean.
  answer = post(base + "/check-all", {{"done", "yes"}});
  EXPECT_EQ(answer.body, (json{{"error", "完成状态格式不正确"}}));
}

TEST_F(ChecklistsTest, DuplicateStartsOverAndArchiveMovesBetweenSections) {
  const auto id = post("/api/checklists", {{"title", "出门"}, {"scene", "日常"}}).body.at("item").at("id").get<int>();
  const std::string base = "/api/checklists/" + std::to_string(id);
  post(base + "/items", {{"title", "钥匙"}, {"note", "备用钥匙在抽屉"}});
  // Everything is ticked before copying; otherwise a done count of 0 in the copy would not show
  // that duplicating resets the ticks.
  post(base + "/check-all", {{"done", true}});

  JsonAnswer answer = post(base + "/duplicate", json::object());
  ASSERT_EQ(answer.status, 201) << answer.body;
  const json copy = answer.body.at("item");
  EXPECT_NE(copy.at("id"), id);
  EXPECT_EQ(copy.at("title"), "出门");
  EXPECT_EQ(copy.at("scene"), "日常");
  EXPECT_EQ(copy.at("items").at(0).at("note"), "备用钥匙在抽屉");
  EXPECT_EQ(copy.at("done"), 0);

  // Once the original is archived, the active section holds only the copy and the archived section
  // only the original. Setting the flag back to false empties the archived section again.
  EXPECT_EQ(put(base, {{"archived", true}}).body.at("item").at("archived"), true);
  EXPECT_EQ(get("/api/checklists?archived=0").body.at("items").size(), 1u);
  EXPECT_EQ(get("/api/checklists?archived=1").body.at("items").at(0).at("id"), id);
  EXPECT_EQ(put(base, {{"archived", false}}).body.at("item").at("archived"), false);
  EXPECT_EQ(get("/api/checklists?archived=1").body.at("items").size(), 0u);

  EXPECT_EQ(del(base).status, 200);
  EXPECT_EQ(get(base).status, 404);
  // Read straight from the database, because a list that answers 404 can no longer show over HTTP
  // whether its item rows were left behind.
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM checklist_items WHERE checklist_id = " + std::to_string(id)), "0");
}

TEST_F(ChecklistsTest, TemplatesAreCheckedAndSaved) {
  const json item = {{"title", "充电器"}, {"note", ""}};
  // The overlong values are one character past the limit in their message: 21 for a name or scene,
  // 41 for an item. A missing items field and an empty array get the same answer, while a string
  // in its place is reported as a wrong format. Each body breaks one rule only, so the expected
  // message does not depend on the order of the checks.
  const std::pair<json, std::string> refused[] = {
      {{{"name", "  "}, {"items", {item}}}, "请填写模板名称"},
      {{{"name", std::string(21, 'a')}, {"items", {item}}}, "模板名称不能超过 20 个字"},
      {{{"name", "出差"}, {"items", json::array()}}, "模板至少需要一个检查项"},
      {{{"name", "出差"}}, "模板至少需要一个检查项"},
      {{{"name", "出差"}, {"items", {{{"title", " "}}}}}, "请填写检查项"},
      {{{"name", "出差"}, {"items", {{{"title", std::string(41, 'x')}}}}}, "检查项不能超过 40 个字"},
      {{{"name", "出差"}, {"items", "充电器"}}, "检查项列表格式不正确"},
      {{{"name", "出差"}, {"items", {item}}, {"scene", std::string(21, 's')}}, "场景不能超过 20 个字"},
  };
  for (const auto& [body, message] : refused) {
    SCOPED_TRACE(body.dump());
    const JsonAnswer answer = post("/api/checklists/templates", body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, (json{{"error", message}}));
  }

  // The second item has no note, which is allowed: only the title of an item is required.
  JsonAnswer answer = post("/api/checklists/templates",
                           {{"name", "出差 2"}, {"scene", "差旅"}, {"items", {item, {{"title", "身份证"}}}}});
  ASSERT_EQ(answer.status, 201) << answer.body;
  const std::string path = "/api/checklists/templates/" + std::to_string(answer.body.at("item").at("id").get<int>());
  EXPECT_EQ(answer.body.at("item").at("builtin"), false);

  // The items sent replace the whole stored list, so two items become one. The scene is left out
  // of the request and must keep its earlier value.
  answer = put(path, {{"name", "出差 10"}, {"items", {{{"title", "护照"}, {"note", "检查有效期"}}}}});
  EXPECT_EQ(answer.status, 200) << answer.body;
  // The comparison covers the complete array, so an additional field on a template item would fail
  // here.
  EXPECT_EQ(answer.body.at("item").at("items"), (json{{{"title", "护照"}, {"note", "检查有效期"}}}));
  EXPECT_EQ(answer.body.at("item").at("scene"), "差旅");

  EXPECT_EQ(del(path).status, 200);
  EXPECT_EQ(get(path).status, 404);
}

TEST_F(ChecklistsTest, ListsAndItemsAreValidated) {
  // The long title has 21 characters, one over the limit. A missing title is answered like an
  // empty one, while a number is reported as a wrong format. The last body has a valid title, so
  // that only templateId can be the reason for the refusal.
  const std::pair<json, std::string> refused[] = {
      {{{"title", ""}}, "请填写清单名称"},
      {json::object(), "请填写清单名称"},
      {{{"title", "一二三四五六七八九十一二三四五六七八九十一"}}, "清单名称不能超过 20 个字"},
      {{{"title", 7}}, "清单名称格式不正确"},
      {{{"title", "好"}, {"templateId", true}}, "模板参数格式不正确"},
  };
  for (const auto& [body, message] : refused) {
    SCOPED_TRACE(body.dump());
    const JsonAnswer answer = post("/api/checklists", body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, (json{{"error", message}}));
  }
  // The list has to exist, since the item route answers 404 for an unknown list and the item
  // checks below would not be reached.
  const auto id = post("/api/checklists", {{"title", "好"}}).body.at("item").at("id").get<int>();
  const std::string items = "/api/checklists/" + std::to_string(id) + "/items";
  EXPECT_EQ(post(items, {{"title", " "}}).body, (json{{"error", "请填写检查项"}}));
  EXPECT_EQ(post(items, {{"title", std::string(41, 'x')}}).body, (json{{"error", "检查项不能超过 40 个字"}}));
  // The list query takes archived=1 as text, but the JSON body needs a real boolean.
  EXPECT_EQ(put("/api/checklists/" + std::to_string(id), {{"archived", "1"}}).body,
            (json{{"error", "归档参数格式不正确"}}));
}

TEST_F(ChecklistsTest, AnotherUsersListsItemsAndTemplatesAreNotFound) {
  const auto list = post("/api/checklists", {{"title", "我的清单"}}).body.at("item").at("id").get<int>();
  const auto item = post("/api/checklists/" + std::to_string(list) + "/items", {{"title", "私人物品"}})
                        .body.at("item")
                        .at("id")
                        .get<int>();
  const auto own_template = post("/api/checklists/templates", {{"name", "我的模板"}, {"items", {{{"title", "一"}}}}})
                                .body.at("item")
                                .at("id")
                                .get<int>();
  // The records above belong to the owner, whose token the helpers use when none is passed. From
  // here on, this second token is passed explicitly to act as another user.
  const std::string other = other_user_token();

  EXPECT_EQ(get("/api/checklists?archived=0", other).body.at("items").size(), 0u);
  const JsonAnswer others_templates = get("/api/checklists/templates", other);
  ASSERT_FALSE(others_templates.body.at("items").empty());
  // The other user still sees the presets, so the list is not empty, but the owner's template must
  // not be among them.
  for (const json& t : others_templates.body.at("items")) {
    EXPECT_EQ(t.at("builtin"), true) << t;  // presets only
  }

  const std::string list_path = "/api/checklists/" + std::to_string(list);
  const std::string item_path = "/api/checklists/items/" + std::to_string(item);
  const std::string template_path = "/api/checklists/templates/" + std::to_string(own_template);
  // A foreign record gets the same 404 and message as one that does not exist, so the answer does
  // not reveal that the id is in use. This differs from presets, which everyone can see and which
  // answer 403 to a change. The last entry shows that an id that is not a number is also treated
  // as not found.
  const std::tuple<std::string, std::string, std::string> attempts[] = {
      {"GET", list_path, "清单不存在"},
      {"PUT", list_path, "清单不存在"},
      {"DELETE", list_path, "清单不存在"},
      {"POST", list_path + "/duplicate", "清单不存在"},
      {"POST", list_path + "/items", "清单不存在"},
      {"POST", list_path + "/check-all", "清单不存在"},
      {"PUT", item_path, "检查项不存在"},
      {"DELETE", item_path, "检查项不存在"},
      {"GET", template_path, "模板不存在"},
      {"PUT", template_path, "模板不存在"},
      {"DELETE", template_path, "模板不存在"},
      {"GET", "/api/checklists/abc", "清单不存在"},
  };
  // One body serves all the routes: title for new items, done for check-all and ticking, archived
  // for lists, name for templates. With those fields present, a refusal comes from the ownership
  // check and not from a missing value.
  const json body = {{"done", true}, {"archived", true}, {"title", "x"}, {"name", "x"}};
  for (const auto& [method, path, message] : attempts) {
    SCOPED_TRACE(method + " " + path);
    const JsonAnswer answer = send(method, path, &body, other);
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.body, (json{{"error", message}}));
  }
  // Here the new list would belong to the caller and only the template is foreign, so the template
  // lookup needs an ownership check of its own.
  const JsonAnswer answer =
      post("/api/checklists", {{"title", "借用"}, {"templateId", std::to_string(own_template)}}, other);
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.body, (json{{"error", "模板不存在"}}));

  // The owner's data is untouched.
  const json mine = get(list_path).body.at("item");
  // The shared body asked for archived and done to be true, so either value would show that an
  // attempt went through. A deleted list or item would make the at() calls throw.
  EXPECT_EQ(mine.at("archived"), false);
  EXPECT_EQ(mine.at("items").at(0).at("done"), false);
}

}  // namespace
}  // namespace tessel::backend::testing
