// Project administration on the sync service: automatic archiving of tasks
// hidden by retention, and the refusal of a removed member's later changes.
#include <gtest/gtest.h>

#include "backend/powersync/auto_archive.h"
#include "powersync_test_support.h"

namespace tessel::backend::testing {
namespace {

using SyncAdminTest = SyncTest;

// value() throws on text that doesn't parse, so a mistyped expected time fails the test instead of
// comparing as empty.
std::int64_t ms(const char* iso) { return parse_iso_utc_ms(iso).value(); }

// Shanghai is eight hours ahead of UTC, so midnight there is 16:00Z of the day before. The done
// time falls on the 24th there while UTC still shows the 23rd: a rule counting UTC days would end
// "today" at 2026-10-24T00:00Z instead of 16:00Z.
TEST(AutoArchiveRules, HiddenSinceFollowsTheColumnsRetentionInShanghaiDays) {
  // Done at 2026-10-23T17:00Z = 2026-10-24 01:00 in Shanghai, a Saturday.
  const std::optional<std::string> done = "2026-10-23T17:00:00.000Z";
  const std::optional<std::string> updated = "2026-10-25T00:00:00.000Z";
  struct Case {
    const char* retention;
    const char* hidden_since;  // null: never hidden
  };
  // "never" hides the task the moment it is done. Day counts start from the Shanghai date of
  // completion: 24 + 3 gives the 27th at 00:00, which is 16:00Z on the 26th. "week" and "month"
  // run to the next Monday and the next first of the month, and an empty setting behaves like
  // "forever".
  const Case cases[] = {
      {"never", "2026-10-23T17:00:00.000Z"},
      {"today", "2026-10-24T16:00:00.000Z"},  // 2026-10-25 00:00 Shanghai
      {"3d", "2026-10-26T16:00:00.000Z"},     // 2026-10-27
      {"week", "2026-10-25T16:00:00.000Z"},   // Monday 2026-10-26
      {"month", "2026-10-31T16:00:00.000Z"},  // 2026-11-01
      {"forever", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::int64_t> since = hidden_since_ms(c.retention, done, updated);
    if (c.hidden_since == nullptr) {
      EXPECT_FALSE(since) << c.retention;
    } else {
      EXPECT_EQ(since, ms(c.hidden_since)) << c.retention;
    }
  }
  // December rolls into the next year; a done task without doneAt counts from its last change.
  EXPECT_EQ(hidden_since_ms("month", "2026-12-31T15:00:00.000Z", std::nullopt), ms("2026-12-31T16:00:00.000Z"));
  EXPECT_EQ(hidden_since_ms("today", std::nullopt, updated), ms("2026-10-25T00:00:00.000Z"));
  // An unreadable done time and no change time leave nothing to count from, so the result is
  // empty.
  EXPECT_FALSE(hidden_since_ms("today", "not a time", std::nullopt));
  EXPECT_FALSE(parse_iso_utc_ms("2026-10-23 17:00:00Z"));
  EXPECT_FALSE(parse_iso_utc_ms("2026-13-01T00:00:00Z"));
  EXPECT_EQ(auto_archive_delay_ms("1w"), 7 * 24 * 3600 * 1000LL);
  EXPECT_FALSE(auto_archive_delay_ms("never"));
}

TEST_F(SyncAdminTest, TheJobArchivesTasksHiddenLongEnoughAndStreamsThemToEveryMember) {
  AppOptions options = default_options();
  options.auto_archive_interval = std::chrono::milliseconds(50);
  // The job's interval is an app option, so the app is stopped and started again with 50 ms, which
  // keeps the waits short.
  stop();
  start(options);
  // Noon on 20 March in Shanghai. The clock then stands still until the first round is checked,
  // which is why archivedAt and updatedAt can be compared with this exact time.
  clock_->set(from_unix_ms(ms("2026-03-20T04:00:00.000Z")));

  const Account me = owner();
  const Account other = add_account("Other", "other@tessel.test");
  std::vector<nlohmann::json> project = new_project_ops("shared", me.id, "Shared", "col");
  // The column decides when a done task becomes hidden, the project how long after that it is
  // archived. "old" is hidden from 2026-03-10T16:00Z and due on the 13th; "recent" is hidden from
  // 2026-03-18T16:00Z and due on the 21st at 16:00Z.
  project[0]["data"]["autoArchive"] = "3d";
  project[2]["data"]["retention"] = "today";
  upload_ok(me, project);
  upload_ok(me,
            {put_op("ProjectMember", "m-other",
                    {{"uuid", "m-other"}, {"projectId", "shared"}, {"userId", other.id}, {"permission", "member"}}),
             // hidden since 03-11 (Shanghai): due
             put_op("Task", "old",
                    task_row("shared", "col", "old", {{"status", "done"}, {"doneAt", "2026-03-10T02:00:00.000Z"}})),
             put_op("Task", "old-sub", task_row("shared", "col", "old sub", {{"parentId", "old"}})),
             // hidden since 03-19: not yet
             put_op("Task", "recent",
                    task_row("shared", "col", "recent", {{"status", "done"}, {"doneAt", "2026-03-18T02:00:00.000Z"}})),
             put_op("Task", "open", task_row("shared", "col", "open", {{"updatedAt", "2026-01-01T00:00:00.000Z"}}))});
  personal_project(other);
  const auto theirs = open_stream(other, "device-o");

  // Each call replays the lines received so far into a new model; keeping one model between calls
  // would apply the early lines twice.
  const auto archived_by_job = [](const std::vector<nlohmann::json>& lines) {
    ClientModel m;
    for (const auto& l : lines) m.apply(l);
    const nlohmann::json* row = m.row("Task", "old");
    return row != nullptr && row->value("archiveSource", "") == "auto";
  };
  ASSERT_TRUE(theirs->wait_for(archived_by_job));
  const ClientModel model = theirs->model();
  EXPECT_EQ(model.failures(), std::vector<std::string>{});
  const nlohmann::json& old = *model.row("Task", "old");
  EXPECT_EQ(old.at("archived"), 1);
  EXPECT_EQ(old.at("archivedAt"), "2026-03-20T04:00:00.000Z");
  EXPECT_EQ(old.at("updatedAt"), "2026-03-20T04:00:00.000Z");
  EXPECT_EQ(model.row("Task", "old-sub")->at("archiveSource"), "auto");
  EXPECT_FALSE(model.row("Task", "recent")->contains("archived") && model.row("Task", "recent")->at("archived") == 1);
  // "old" and its subtask: the subtask was given no done time of its own and goes along with its
  // parent.
  EXPECT_EQ(query_text(R"(SELECT COUNT(*) FROM "Task" WHERE "archived" = 1)"), "2");

  // Three days after it was hidden (03-19 00:00 Shanghai), the recent one goes too.
  // A fresh device connection: the first one's sync token has expired by then.
  clock_->set(from_unix_ms(ms("2026-03-21T16:00:00.000Z")));
  const auto later = open_stream(other, "device-o2");
  ASSERT_TRUE(later->wait_for([](const std::vector<nlohmann::json>& lines) {
    ClientModel m;
    for (const auto& l : lines) m.apply(l);
    const nlohmann::json* row = m.row("Task", "recent");
    return row != nullptr && row->value("archiveSource", "") == "auto";
  }));
  EXPECT_EQ(query_text(R"(SELECT COUNT(*) FROM "Task" WHERE "archived" = 1)"), "3");
  // A task that isn't done stays, although its last change is months old.
  EXPECT_EQ(query_text(R"(SELECT "archived" IS NULL OR "archived" = 0 FROM "Task" WHERE "id" = 'open')"), "1");
}

TEST_F(SyncAdminTest, ARemovedMembersLaterChangesAreRefusedWithAMessageNamingTheProject) {
  const Account me = owner();
  const Account other = add_account("Other", "other@tessel.test");
  const Account stranger = add_account("Stranger", "stranger@tessel.test");
  upload_ok(me, new_project_ops("shared", me.id, "Shared", "col"));
  upload_ok(me, {put_op("ProjectMember", "m-other",
                        {{"uuid", "m-other"}, {"projectId", "shared"}, {"userId", other.id}, {"permission", "member"}}),
                 put_op("Task", "t1", task_row("shared", "col", "shared task"))});
  upload_ok(me, {delete_op("ProjectMember", "m-other")});

  // What the removed member's device queued while offline.
  const std::vector<nlohmann::json> queued = {put_op("Task", "t-new", task_row("shared", "col", "offline")),
                                              put_op("Task", "t1", task_row("shared", "col", "renamed")),
                                              delete_op("Task", "t1")};
  const std::string left = "你已不在项目「Shared」中，本机对它的修改未能同步";
  const nlohmann::json answer = upload(other, queued);
  for (const auto& result : answer.at("results")) {
    EXPECT_EQ(result.at("ok"), false);
    EXPECT_EQ(result.at("error"), left);
  }
  // Someone who never was a member learns nothing about the project.
  EXPECT_EQ(upload(stranger, {queued[0]}).at("results").at(0).at("error"), "无权修改该项目的数据");
  // The title is unchanged, so neither the rename nor the delete got through.
  EXPECT_EQ(query_text(R"(SELECT "title" FROM "Task" WHERE "projectId" = 'shared')"), "shared task");

  // Added again, the member writes as before; once the project is gone, it says so.
  upload_ok(me,
            {put_op("ProjectMember", "m-other-2",
                    {{"uuid", "m-other-2"}, {"projectId", "shared"}, {"userId", other.id}, {"permission", "member"}})});
  // The very change refused above now succeeds: what counts is membership at the time of upload,
  // and a new membership row with another id will do.
  EXPECT_EQ(upload_ok(other, {queued[1]}), std::vector<bool>{true});
  // The project goes last, after its task, column and members. The owner's own membership is
  // deleted before it, and the owner's delete of the project must still be accepted.
  upload_ok(me, {delete_op("ProjectMember", "m-other-2"), delete_op("Task", "t1"), delete_op("BoardColumn", "col"),
                 delete_op("ProjectMember", "shared-owner"), delete_op("Project", "shared")});
  EXPECT_EQ(upload(other, {queued[0]}).at("results").at(0).at("error"), "项目已被删除，本机对它的修改未能同步");
}

}  // namespace
}  // namespace tessel::backend::testing
