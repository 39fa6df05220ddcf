// Uploads over real HTTP: each operation applied by its row id, refused ones
// reported without stopping the rest, access by project membership, and the
// values only the backend assigns (task numbers, project codes).
#include <gtest/gtest.h>

#include "powersync_test_support.h"

namespace tessel::backend::testing {
namespace {

using SyncUploadTest = SyncTest;

// Sends one upload that mixes good and refused operations, checks the verdict for each position,
// then checks that the database holds just the good ones.
TEST_F(SyncUploadTest, RefusedOperationsAreReportedAndTheRestStillApplies) {
  const Account me = owner();
  const Account other = add_account("Other", "other@tessel.test");
  const std::string mine = personal_project(me);
  const std::string theirs = personal_project(other);
  const std::string column = column_of(mine, 0);

  nlohmann::json wrong_title = task_row(mine, column, "t");
  wrong_title["title"] = 42;
  // A numeric string is not converted: "7" is refused where the number 7 would be expected.
  nlohmann::json wrong_number = task_row(mine, column, "t");
  wrong_number["number"] = "7";
  nlohmann::json fraction = task_row(mine, column, "t");
  fraction["sortOrder"] = 1.5;
  // Everything but the operation name is well formed, so the refusal can come from nothing else.
  nlohmann::json bad_op = put_op("Task", "x", task_row(mine, column, "t"));
  bad_op["op"] = "PATCH";
  nlohmann::json long_id = put_op("Task", std::string(129, 'a'), task_row(mine, column, "t"));
  // put_op() turns the empty data into an object, so the string has to be set afterwards.
  nlohmann::json no_data = put_op("Task", "y", {});
  no_data["data"] = "title=t";

  struct Case {
    nlohmann::json op;
    const char* error;  // null: applied
  };
  // Applied rows stand first, last and near the end, so a refusal that stopped the batch or rolled
  // it back would show. The lower-case "task" shows that table names match by case, and the User
  // entry that even one's own account row cannot be written this way.
  const Case cases[] = {
      {put_op("Task", "good-1", task_row(mine, column, "first")), nullptr},
      {put_op("task", "t1", task_row(mine, column, "t")), "未知的数据表"},
      {put_op("User", me.id, {{"name", "Mallory"}, {"email", "m@tessel.test"}}), "未知的数据表"},
      {bad_op, "未知的操作类型"},
      {put_op("Task", "", task_row(mine, column, "t")), "缺少有效的行标识"},
      {long_id, "缺少有效的行标识"},
      {no_data, "行数据格式错误"},
      {put_op("Task", "t2", wrong_title), "字段 title 类型错误"},
      {put_op("Task", "t3", wrong_number), "字段 number 类型错误"},
      {put_op("Task", "t4", fraction), "字段 sortOrder 类型错误"},
      {put_op("Task", "t5", task_row(theirs, column_of(theirs, 0), "intruder")), "无权修改该项目的数据"},
      {put_op("Task", "t6", task_row("", column, "t", {{"projectId", nullptr}})), "缺少所属项目"},
      {put_op("TaskTag", "tag-1", {{"uuid", "tag-1"}, {"taskId", "no-such-task"}, {"name", "x"}}), "任务不存在"},
      {put_op("ProjectMember", "m1", {{"projectId", mine}, {"userId", "ghost"}, {"permission", "member"}}),
       "用户不存在"},
      {put_op("Project", "p-forged", {{"name", "Forged"}, {"ownerId", other.id}}), "无权修改该项目的数据"},
      {delete_op("Project", theirs), "无权修改该项目的数据"},
      {nlohmann::json("not an object"), "操作格式错误"},
      {put_op("Task\"; DROP TABLE users; --", "t8", task_row(mine, column, "t")), "未知的数据表"},
      // A column the schema does not know is ignored, whatever its name.
      {put_op("Task", "good-hostile", task_row(mine, column, "hostile", {{"title\" = 'x'; DROP TABLE users; --", 1}})),
       nullptr},
      {put_op("Task", "good-2", task_row(mine, column, "second")), nullptr},
  };
  std::vector<nlohmann::json> ops;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    nlohmann::json op = cases[i].op;
    // Replaces the shared "0" with the position, so answers can be matched to operations. The
    // entry that is a plain string cannot carry an id, yet its answer is still expected under its
    // position, "16".
    if (op.is_object()) op["id"] = std::to_string(i);
    ops.push_back(op);
  }
  const nlohmann::json answer = upload(me, ops);
  // Stops the test here on a wrong count, since the loop below reads one result per case by index.
  ASSERT_EQ(answer.at("results").size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Cut to 120 characters so that the case with the overlong id does not flood the failure
    // output.
    SCOPED_TRACE(cases[i].op.dump().substr(0, 120));
    const nlohmann::json& result = answer.at("results").at(i);
    EXPECT_EQ(result.at("id"), std::to_string(i));
    EXPECT_EQ(result.at("ok"), cases[i].error == nullptr);
    if (cases[i].error) {
      EXPECT_EQ(result.at("error"), cases[i].error);
    }
  }
  // The applied rows share sort order 0, so the id decides: good-1, good-2, good-hostile. That
  // differs from upload order, where the hostile row came before "second".
  EXPECT_EQ(
      query_text(R"(SELECT group_concat("title", ',') FROM (SELECT "title" FROM "Task" ORDER BY "sortOrder", "id"))"),
      "first,second,hostile");
  // Two users, the owner and Other: the table survived the names containing DROP TABLE, and no
  // account was added.
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM users"), "2");
  EXPECT_EQ(query_text(R"(SELECT COUNT(*) FROM "Project" WHERE "id" = ')" + theirs + "'"), "1");
  // Refusing the "ghost" membership leaves the count at two.
  EXPECT_EQ(query_text(R"(SELECT COUNT(*) FROM "ProjectMember")"), "2");
}

// Here the whole request fails with an HTTP status, unlike a refused operation, which is reported
// inside a 200 answer.
TEST_F(SyncUploadTest, MalformedBodiesAndMissingSignInAreRefusedWhole) {
  const Account me = owner();
  // The body must be an object whose "ops" is an array. An empty array is valid and gets 200.
  const std::pair<std::string, int> bodies[] = {
      {"not json", 400},          {"[]", 400},    {R"({"ops": {}})", 400},
      {R"({"ops": "PUT"})", 400}, {R"({})", 400}, {nlohmann::json{{"ops", nlohmann::json::array()}}.dump(), 200},
  };
  for (const auto& [body, status] : bodies) {
    SCOPED_TRACE(body);
    const auto result = post_json("/api/powersync/upload", body, bearer(me.api_token));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, status) << result->body;
  }
  nlohmann::json too_many = nlohmann::json::array();
  // Deleting unknown rows is accepted in smaller uploads, so the 400 here comes from the count of
  // 1001 operations.
  for (int i = 0; i < 1001; ++i) too_many.push_back(delete_op("Task", "t" + std::to_string(i)));
  const auto crowded =
      post_json("/api/powersync/upload", nlohmann::json{{"ops", too_many}}.dump(), bearer(me.api_token));
  ASSERT_TRUE(crowded);
  EXPECT_EQ(crowded->status, 400);

  // The body is one that a signed-in user gets 200 for, so the 401 is due to the missing token
  // alone.
  const auto anonymous = post_json("/api/powersync/upload", R"({"ops": []})");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
}

TEST_F(SyncUploadTest, PutUpsertsTheWholeRowByIdAndDeleteIsIdempotent) {
  const Account me = owner();
  const std::string project = personal_project(me);
  const std::string column = column_of(project, 0);
  EXPECT_EQ(upload_ok(me, {put_op("Task", "t1", task_row(project, column, "draft", {{"description", "d"}}))}),
            std::vector<bool>{true});
  // The same row again, then a later version: one row, the last version.
  EXPECT_EQ(upload_ok(me, {put_op("Task", "t1", task_row(project, column, "draft", {{"description", "d"}})),
                           put_op("Task", "t1", task_row(project, column, "final"))}),
            (std::vector<bool>{true, true}));
  // The final row carries an explicit null description, which clears the earlier "d". COALESCE is
  // needed because joining text with NULL in SQL gives NULL for the whole expression.
  EXPECT_EQ(query_text(R"(SELECT "title" || '|' || COALESCE("description", 'null') FROM "Task")"), "final|null");
  // A change that names only some columns leaves the others as they are.
  EXPECT_EQ(upload_ok(me, {put_op("Task", "t1", {{"status", "done"}})}), std::vector<bool>{true});
  EXPECT_EQ(query_text(R"(SELECT "title" || '|' || "status" FROM "Task")"), "final|done");

  // Deleting a row that is already gone, or never existed, also reports success, so a device can
  // repeat an upload whose answer it lost.
  EXPECT_EQ(upload_ok(me, {delete_op("Task", "t1"), delete_op("Task", "t1"), delete_op("Task", "never-there")}),
            (std::vector<bool>{true, true, true}));
  EXPECT_EQ(query_text(R"(SELECT COUNT(*) FROM "Task")"), "0");
}

TEST_F(SyncUploadTest, TaskNumbersAreAssignedOncePerProjectAndNeverReused) {
  const Account me = owner();
  const std::string project = personal_project(me);
  const std::string column = column_of(project, 0);
  upload_ok(me,
            {put_op("Task", "t1", task_row(project, column, "a")), put_op("Task", "t2", task_row(project, column, "b")),
             put_op("Task", "t3", task_row(project, column, "c"))});
  const auto number = [&](const std::string& id) {
    return query_text(R"(SELECT "number" FROM "Task" WHERE "id" = ')" + id + "'");
  };
  // The three numbers are joined as text, so "123" means 1, 2 and 3 in upload order.
  EXPECT_EQ(number("t1") + number("t2") + number("t3"), "123");

  // A device that has not seen its number yet sends none: the number stays.
  upload_ok(me, {put_op("Task", "t2", task_row(project, column, "b2"))});
  EXPECT_EQ(number("t2"), "2");
  // A device that has seen it sends it back unchanged.
  upload_ok(me, {put_op("Task", "t2", task_row(project, column, "b3", {{"number", 2}}))});
  EXPECT_EQ(number("t2"), "2");

  // After t3 is deleted the highest number left is 2, so counting from the remaining rows would
  // hand out 3 again. Expecting 4 shows that used numbers are remembered, even within one upload.
  upload_ok(me, {delete_op("Task", "t3"), put_op("Task", "t4", task_row(project, column, "d"))});
  EXPECT_EQ(number("t4"), "4");

  const std::string other_column = "other-col";
  // The second project starts again at 1, so numbering is kept per project. The task must name the
  // column created with that project.
  upload_ok(me, new_project_ops("p2", me.id, "Second", other_column));
  upload_ok(me, {put_op("Task", "t5", task_row("p2", other_column, "e"))});
  EXPECT_EQ(number("t5"), "1");
}

// Both refused operations answer with id "0" because put_op() gives them that id and nothing here
// changes it.
TEST_F(SyncUploadTest, TaskNumbersStayFarFromTheIntegerEdge) {
  const Account me = owner();
  const std::string project = personal_project(me);
  const std::string column = column_of(project, 0);
  // This is 9007199254740991, the end of the range in which a double represents each integer
  // exactly, as JSON readers that use doubles require.
  constexpr std::int64_t kLast = (std::int64_t{1} << 53) - 1;
  // A number near the 64-bit limit would make "one more" wrap to negative.
  EXPECT_EQ(upload(me, {put_op("Task", "huge", task_row(project, column, "h", {{"number", INT64_MAX}})),
                        put_op("Task", "zero", task_row(project, column, "z", {{"number", 0}}))})
                .at("results"),
            (nlohmann::json{{{"id", "0"}, {"ok", false}, {"error", "任务编号无效"}},
                            {{"id", "0"}, {"ok", false}, {"error", "任务编号无效"}}}));
  // The last number itself is accepted. The next task sends none and would need 2^53, so it is
  // refused with a message of its own.
  upload_ok(me, {put_op("Task", "last", task_row(project, column, "l", {{"number", kLast}}))});
  const nlohmann::json used_up = upload(me, {put_op("Task", "next", task_row(project, column, "n"))});
  EXPECT_EQ(used_up.at("results").at(0).value("error", ""), "项目的任务编号已用完");
  // Catches the refused zero as well as a number that wrapped to negative.
  EXPECT_EQ(query_text(R"(SELECT COUNT(*) FROM "Task" WHERE "number" < 1)"), "0");
}

TEST_F(SyncUploadTest, WriteCheckpointsAreKeptForABoundedNumberOfClients) {
  const Account me = owner();
  const std::string token = sync_token(me);
  // Each request uses a new client id under the same account, so 80 different clients ask for a
  // checkpoint.
  for (int i = 0; i < 80; ++i) {
    const auto result = write_checkpoint(token, "made-up-" + std::to_string(i));
    ASSERT_TRUE(result && result->status == 200);
  }
  // With 64 of 80 kept, 16 entries have gone; the checks below look at the newest and the oldest
  // client.
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM ps_write_checkpoint"), "64");
  // The newest are the ones kept.
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM ps_write_checkpoint WHERE client_id = 'made-up-79'"), "1");
  EXPECT_EQ(query_text("SELECT COUNT(*) FROM ps_write_checkpoint WHERE client_id = 'made-up-0'"), "0");
}

TEST_F(SyncUploadTest, ProjectCodesAreKeptWhenFreeAndDerivedOtherwise) {
  const Account me = owner();
  struct Case {
    const char* id;
    const char* name;
    nlohmann::json code;
    const char* expected;
  };
  // The order matters, since later cases meet codes taken by earlier ones. A derived code is the
  // name in upper case without spaces and punctuation, cut to eight characters: "Long Name Of
  // Project" gives LONGNAME. The second WEBAPP gets a 2, a name without usable characters gives
  // PRJ1, and a code that is taken or as short as "a" gives way to one from the name.
  const Case cases[] = {
      {"p1", "Web App", nullptr, "WEBAPP"},
      {"p2", "web-app!", nullptr, "WEBAPP2"},
      {"p3", "看板", nullptr, "PRJ1"},
      {"p4", "Anything", "AB12", "AB12"},
      {"p5", "Taken", "AB12", "TAKEN"},
      {"p6", "Bad Code", "a", "BADCODE"},
      {"p7", "Long Name Of Project", nullptr, "LONGNAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<nlohmann::json> ops = new_project_ops(c.id, me.id, c.name, std::string(c.id) + "-col");
    // Element 0 is the project operation. A null code asks the backend to derive one.
    ops[0]["data"]["code"] = c.code;
    EXPECT_EQ(upload_ok(me, ops), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(query_text(std::string(R"(SELECT "code" FROM "Project" WHERE "id" = ')") + c.id + "'"), c.expected);
  }
  // An update without a code keeps the project's code; a taken one too.
  nlohmann::json rename = new_project_ops("p4", me.id, "Renamed", "p4-col")[0];
  rename["data"]["code"] = nullptr;
  nlohmann::json steal = new_project_ops("p4", me.id, "Renamed", "p4-col")[0];
  // WEBAPP already belongs to p1. The operation still succeeds and changes the name, while the
  // code stays AB12.
  steal["data"]["code"] = "WEBAPP";
  EXPECT_EQ(upload_ok(me, {rename, steal}), (std::vector<bool>{true, true}));
  EXPECT_EQ(query_text(R"(SELECT "code" || '|' || "name" FROM "Project" WHERE "id" = 'p4')"), "AB12|Renamed");
}

TEST_F(SyncUploadTest, OwnershipAndThePersonalFlagCannotBeRewritten) {
  const Account me = owner();
  const std::string project = personal_project(me);
  // The owner may edit this project, so the operation is accepted: the name changes, while the new
  // owner and the cleared personal flag are ignored.
  nlohmann::json change = put_op("Project", project, {{"name", "Mine"}, {"ownerId", "someone"}, {"isPersonal", 0}});
  std::vector<nlohmann::json> fake_personal = new_project_ops("p2", me.id, "Fake", "p2-col");
  fake_personal[0]["data"]["isPersonal"] = 1;
  EXPECT_EQ(upload_ok(me, {change}), std::vector<bool>{true});
  EXPECT_EQ(upload_ok(me, fake_personal), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(query_text(R"(SELECT "name" || '|' || "ownerId" || '|' || "isPersonal" FROM "Project" WHERE "id" = ')" +
                       project + "'"),
            "Mine|" + me.id + "|1");
  // The upload claimed 1 for a new project, yet it is stored as an ordinary one.
  EXPECT_EQ(query_text(R"(SELECT "isPersonal" FROM "Project" WHERE "id" = 'p2')"), "0");
}

TEST_F(SyncUploadTest, MembersMayWriteAndAMemberCanRemoveAWholeSharedProject) {
  const Account me = owner();
  const Account other = add_account("Other", "other@tessel.test");
  upload_ok(me, new_project_ops("shared", me.id, "Shared", "shared-col"));
  // The same operation is sent twice by the other account, refused before the membership exists
  // and accepted after it, so membership alone makes the difference.
  const nlohmann::json task = put_op("Task", "t1", task_row("shared", "shared-col", "x"));
  EXPECT_EQ(upload_ok(other, {task}), std::vector<bool>{false});

  const nlohmann::json membership =
      put_op("ProjectMember", "m-other",
             {{"uuid", "m-other"}, {"projectId", "shared"}, {"userId", other.id}, {"permission", "member"}});
  EXPECT_EQ(upload_ok(me, {membership}), std::vector<bool>{true});
  EXPECT_EQ(upload_ok(other, {task}), std::vector<bool>{true});

  // The other member removes the project the way the device does: tasks and
  // columns, then the memberships (its own first here), then the project,
  // split over two uploads.
  EXPECT_EQ(upload_ok(other, {delete_op("Task", "t1"), delete_op("BoardColumn", "shared-col"),
                              delete_op("ProjectMember", "m-other")}),
            (std::vector<bool>{true, true, true}));
  // The other account gave up its own membership in the previous upload, so this one succeeds only
  // because access lasts for a while after leaving.
  EXPECT_EQ(upload_ok(other, {delete_op("ProjectMember", "shared-owner"), delete_op("Project", "shared")}),
            (std::vector<bool>{true, true}));
  EXPECT_EQ(query_text(R"(SELECT COUNT(*) FROM "Project" WHERE "id" = 'shared')"), "0");
  // Leaving does not give lasting rights: once the grace is over, a new
  // project of the same id cannot be touched by the departed member.
  upload_ok(me, new_project_ops("shared", me.id, "Again", "shared-col"));
  // Moves the test clock instead of waiting; two hours are past that period. The column exists
  // again under its old id, so the refusal is about access and not a missing row.
  clock_->advance(std::chrono::hours(2));
  EXPECT_EQ(upload_ok(other, {delete_op("BoardColumn", "shared-col")}), std::vector<bool>{false});
}

}  // namespace
}  // namespace tessel::backend::testing
