// GET /api/projects: the personal project is made once, with the user as
// member and the four default columns, and the user's projects are listed.
#include <gtest/gtest.h>

#include <regex>

#include "powersync_test_support.h"

namespace tessel::backend::testing {
namespace {

using SyncProjectsTest = SyncTest;

TEST_F(SyncProjectsTest, PersonalProjectIsCreatedOnceWithDefaultColumns) {
  const Account me = owner();
  const nlohmann::json first = projects(me);
  const nlohmann::json second = projects(me);
  ASSERT_EQ(first.at("items").size(), 1u);
  EXPECT_EQ(first, second);
  const nlohmann::json& project = first.at("items").at(0);
  EXPECT_EQ(project.at("isPersonal"), true);
  EXPECT_EQ(project.at("archived"), false);
  EXPECT_EQ(project.at("ownerId"), me.id);
  EXPECT_EQ(project.at("memberCount"), 1);
  EXPECT_EQ(project.at("taskCount"), 0);
  EXPECT_EQ(project.at("uuid"), project.at("id"));
  EXPECT_EQ(project.at("createdAt"), "2026-03-01T00:00:00.000Z");
  EXPECT_TRUE(std::regex_match(project.at("code").get<std::string>(), std::regex("[A-Z0-9]{2,8}")));

  const std::string id = project.at("id");
  EXPECT_EQ(query_text(R"(SELECT group_concat("name" || ':' || "sortOrder" || ':' || COALESCE("boundStatus", '-') || )"
                       R"(':' || "retention", ',') FROM (SELECT * FROM "BoardColumn" WHERE "projectId" = ')" +
                       id + R"(' ORDER BY "sortOrder"))"),
            "Plan:0:todo:forever,Doing:1:doing:forever,Action:2:-:forever,Done:3:done:forever");
  EXPECT_EQ(
      query_text(R"(SELECT "userId" || ':' || "permission" FROM "ProjectMember" WHERE "projectId" = ')" + id + "'"),
      me.id + ":member");

  // Another user gets a project of their own, with its own code.
  const Account other = add_account("Other", "other@tessel.test");
  const nlohmann::json theirs = projects(other).at("items");
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_NE(theirs.at(0).at("id"), id);
  EXPECT_NE(theirs.at(0).at("code"), project.at("code"));
  EXPECT_EQ(client().Get("/api/projects")->status, 401);
}

TEST_F(SyncProjectsTest, ListsTheUsersProjectsActiveFirstAndRestoresALostMembership) {
  const Account me = owner();
  const std::string personal = personal_project(me);
  upload_ok(me, new_project_ops("old", me.id, "Old", "old-col"));
  clock_->advance(std::chrono::minutes(1));
  std::vector<nlohmann::json> archived = new_project_ops("done", me.id, "Done", "done-col");
  archived[0]["data"]["archived"] = 1;
  archived[0]["data"]["updatedAt"] = "2026-03-02T00:00:00.000Z";
  upload_ok(me, archived);
  std::vector<nlohmann::json> fresh = new_project_ops("new", me.id, "New", "new-col");
  fresh[0]["data"]["updatedAt"] = "2026-03-01T12:00:00.000Z";
  upload_ok(me, fresh);

  std::vector<std::string> order;
  const nlohmann::json listing = projects(me);
  for (const auto& item : listing.at("items")) order.push_back(item.at("id"));
  // Archived last; then the latest update first; "old" and the personal
  // project share a time, and the id (hex digits sort before "o") breaks the tie.
  EXPECT_EQ(order, (std::vector<std::string>{"new", personal, "old", "done"}));

  {
    auto session = app_->database().lock();
    session->exec(R"(DELETE FROM "ProjectMember" WHERE "projectId" = ')" + personal + "'");
  }
  projects(me);
  EXPECT_EQ(query_text(R"(SELECT COUNT(*) FROM "ProjectMember" WHERE "projectId" = ')" + personal + "'"), "1");
  EXPECT_EQ(query_text(R"(SELECT COUNT(*) FROM "Project" WHERE "isPersonal" = 1)"), "1");
}

}  // namespace
}  // namespace tessel::backend::testing
