// The sync service over real HTTP: what a client receives on its stream,
// checked by a client model (checksums, op ids, write checkpoints), how
// uploads and membership changes reach open streams, keepalives, token
// expiry, shutdown, and refusals of bad calls.
#include <gtest/gtest.h>

#include "backend/powersync/sync_endpoint.h"
#include "powersync_test_support.h"

namespace tessel::backend::testing {
namespace {

using namespace std::chrono_literals;
using SyncStreamTest = SyncTest;

bool has_line(const std::vector<nlohmann::json>& lines, const std::string& key) {
  return std::any_of(lines.begin(), lines.end(), [&](const nlohmann::json& l) { return l.contains(key); });
}

TEST_F(SyncStreamTest, FirstSyncDeliversTheBucketWithMatchingChecksums) {
  const Account me = owner();
  const std::string project = personal_project(me);
  const auto stream = open_stream(me);
  ASSERT_TRUE(stream->wait_for_completions(1));
  const std::vector<nlohmann::json> lines = stream->lines();
  ASSERT_TRUE(lines.at(0).contains("checkpoint")) << lines.at(0);
  const nlohmann::json& checkpoint = lines.at(0).at("checkpoint");
  EXPECT_TRUE(checkpoint.at("last_op_id").is_string());
  ASSERT_EQ(checkpoint.at("buckets").size(), 1u);
  // One project, one membership, four default columns and the user's own row: 1 + 1 + 4 + 1 = 7.
  EXPECT_EQ(checkpoint.at("buckets").at(0).at("count"), 7);
  EXPECT_FALSE(checkpoint.contains("write_checkpoint"));

  const ClientModel model = stream->model();
  EXPECT_EQ(model.failures(), std::vector<std::string>{});
  EXPECT_EQ(model.row_count("Project"), 1u);
  EXPECT_EQ(model.row_count("ProjectMember"), 1u);
  EXPECT_EQ(model.row_count("BoardColumn"), 4u);
  ASSERT_NE(model.row("User", me.id), nullptr);
  // Compares the whole row: the name and email go out, and no other column does.
  EXPECT_EQ(*model.row("User", me.id), (nlohmann::json{{"name", "管理员"}, {"email", kOwnerEmail}}));
  const nlohmann::json* row = model.row("Project", project);
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->contains("id"));
  EXPECT_EQ(row->at("isPersonal"), 1);
  EXPECT_TRUE(has_line(lines, "token_expires_in"));
  // The clock hasn't moved since the token was issued, so its full life of 600 seconds remains.
  EXPECT_EQ(stream->lines().back().at("token_expires_in"), 600);
}

TEST_F(SyncStreamTest, UploadsAndWriteCheckpointsReachOpenStreams) {
  const Account me = owner();
  const std::string project = personal_project(me);
  const std::string column = column_of(project, 0);
  const std::string token = sync_token(me);
  // The token and client_id are spelled out because the write checkpoint requested below must use
  // the same pair for its number to arrive on this stream.
  const auto stream = open_stream(token, {{"buckets", nlohmann::json::array()}, {"client_id", "device-a"}});
  ASSERT_TRUE(stream->wait_for_completions(1));

  upload_ok(me, {put_op("Task", "t1", task_row(project, column, "from a device"))});
  // Completions are counted from the start of the stream: 1 for the first sync, 2 for this upload,
  // 3 for the write checkpoint, 4 for the delete. Waiting for a count already reached would return
  // at once and read an old state.
  ASSERT_TRUE(stream->wait_for_completions(2));
  ClientModel model = stream->model();
  ASSERT_NE(model.row("Task", "t1"), nullptr);
  EXPECT_EQ(model.row("Task", "t1")->at("number"), 1);
  EXPECT_EQ(model.write_checkpoint(), "");

  // A write checkpoint arrives even though no row changed, and every later
  // diff repeats it.
  const auto answer = write_checkpoint(token, "device-a");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  const std::string checkpoint = json_body(answer).at("data").at("write_checkpoint");
  ASSERT_TRUE(stream->wait_for_completions(3));
  // With no row changed, no data line stands between the diff and its completion, so the diff is
  // the last line but one. That holds while the clock stands still and no keepalive is added.
  const nlohmann::json diff = stream->lines().at(stream->lines().size() - 2).at("checkpoint_diff");
  EXPECT_EQ(diff.at("write_checkpoint"), checkpoint);
  EXPECT_EQ(diff.at("updated_buckets"), nlohmann::json::array());

  upload_ok(me, {delete_op("Task", "t1")});
  ASSERT_TRUE(stream->wait_for_completions(4));
  model = stream->model();
  EXPECT_EQ(model.row("Task", "t1"), nullptr);
  EXPECT_EQ(model.write_checkpoint(), checkpoint);
  EXPECT_EQ(model.failures(), std::vector<std::string>{});

  // Another device's checkpoint is not ours.
  const auto later = write_checkpoint(token, "device-b");
  ASSERT_TRUE(later && later->status == 200);
  // Compared as numbers, because as text "10" sorts before "9". The numbers rise across devices,
  // so the later request gets the larger one.
  EXPECT_GT(std::stoll(json_body(later).at("data").at("write_checkpoint").get<std::string>()), std::stoll(checkpoint));
  // Silence can't be waited for, so the stream gets 400 ms of real time to show a completion it
  // shouldn't; the count must stay at 4.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(stream->model().completed_checkpoints(), 4);
}

TEST_F(SyncStreamTest, ResumingSendsOnlyLaterOperationsAndReplacedOnesBecomeMoves) {
  const Account me = owner();
  const std::string project = personal_project(me);
  const std::string column = column_of(project, 0);
  std::string after;
  {
    // The scope closes this stream once its position is saved, so the three uploads below happen
    // while the device is away.
    const auto first = open_stream(me);
    ASSERT_TRUE(first->wait_for_completions(1));
    after = first->model().last_op_id();
  }
  upload_ok(me, {put_op("Task", "t1", task_row(project, column, "v1"))});
  upload_ok(me, {put_op("Task", "t1", task_row(project, column, "v2"))});
  upload_ok(me, {put_op("Task", "t1", task_row(project, column, "v3"))});

  const std::string bucket = "tasks/" + me.id;
  const auto resumed = open_stream(sync_token(me), {{"buckets", {{{"name", bucket}, {"after", after}}}}});
  ASSERT_TRUE(resumed->wait_for_completions(1));
  int ops = 0;
  for (const auto& line : resumed->lines()) {
    // A data line holds a batch, with its operations under the inner "data" key, so the sizes are
    // added up over the lines.
    if (line.contains("data")) ops += static_cast<int>(line.at("data").at("data").size());
  }
  EXPECT_EQ(ops, 2);  // the two superseded versions folded into one MOVE, and the last PUT

  // A device that starts from nothing gets each row once, and the
  // checksum still covers every operation.
  const auto fresh = open_stream(me, "device-c");
  ASSERT_TRUE(fresh->wait_for_completions(1));
  const ClientModel model = fresh->model();
  EXPECT_EQ(model.failures(), std::vector<std::string>{});
  // The seven rows of a first sync plus the task's last version. The MOVE brings no row but
  // carries the checksums of the two versions it replaced, without which the client's sum would
  // not match.
  EXPECT_EQ(model.ops_of_kind("PUT"), 8);
  EXPECT_EQ(model.ops_of_kind("MOVE"), 1);
  EXPECT_EQ(model.row("Task", "t1")->at("title"), "v3");
}

TEST_F(SyncStreamTest, MembershipChangesMoveRowsBetweenBuckets) {
  const Account me = owner();
  const Account other = add_account("Other", "other@tessel.test");
  upload_ok(me, new_project_ops("shared", me.id, "Shared", "shared-col"));
  upload_ok(me, {put_op("Task", "t1", task_row("shared", "shared-col", "shared task")),
                 put_op("TaskTag", "tag1", {{"uuid", "tag1"}, {"taskId", "t1"}, {"name", "urgent"}})});
  personal_project(other);
  const auto mine = open_stream(me);
  const auto theirs = open_stream(other, "device-o");
  ASSERT_TRUE(mine->wait_for_completions(1));
  ASSERT_TRUE(theirs->wait_for_completions(1));
  // The starting point: the other user lacks the shared project and the owner lacks the other's
  // user row, so their later arrival comes from the new membership.
  EXPECT_EQ(theirs->model().row("Project", "shared"), nullptr);
  EXPECT_EQ(mine->model().row("User", other.id), nullptr);

  upload_ok(me,
            {put_op("ProjectMember", "m-other",
                    {{"uuid", "m-other"}, {"projectId", "shared"}, {"userId", other.id}, {"permission", "member"}})});
  // One membership row changes both buckets: the new member gains the project with its task and
  // tag, and the owner gains the new member's user row.
  ASSERT_TRUE(theirs->wait_for_completions(2));
  ASSERT_TRUE(mine->wait_for_completions(2));
  ClientModel model = theirs->model();
  EXPECT_NE(model.row("Project", "shared"), nullptr);
  EXPECT_NE(model.row("Task", "t1"), nullptr);
  EXPECT_NE(model.row("TaskTag", "tag1"), nullptr);
  // Their membership in the personal project, plus two in the shared one: the owner's and the new
  // one.
  EXPECT_EQ(model.row_count("ProjectMember"), 3u);
  EXPECT_EQ(model.row("User", me.id)->at("name"), "管理员");
  EXPECT_EQ(mine->model().row("User", other.id)->at("name"), "Other");

  // Moving the task to a project the other user is not in takes it, and its
  // tag, out of their bucket.
  upload_ok(me, new_project_ops("private", me.id, "Private", "private-col"));
  // Writing the same task id with another projectId moves it. The tag isn't uploaded again; it has
  // to follow its task.
  upload_ok(me, {put_op("Task", "t1", task_row("private", "private-col", "moved"))});
  // Waits for a state, not for a count: two uploads lie between, and the test leaves open how many
  // checkpoints they cause on this stream.
  ASSERT_TRUE(theirs->wait_for([](const auto& lines) {
    ClientModel m;
    for (const auto& l : lines) m.apply(l);
    return m.row("Task", "t1") == nullptr && m.row("TaskTag", "tag1") == nullptr;
  }));

  // Removed from the project, the other user loses all of it.
  upload_ok(me, {delete_op("ProjectMember", "m-other")});
  ASSERT_TRUE(theirs->wait_for([](const auto& lines) {
    ClientModel m;
    for (const auto& l : lines) m.apply(l);
    return m.row("Project", "shared") == nullptr;
  }));
  model = theirs->model();
  EXPECT_EQ(model.failures(), std::vector<std::string>{});
  EXPECT_EQ(model.row_count("Project"), 1u);  // the personal one
  // The owner's user row was visible only through the shared project, so it goes with the
  // membership.
  EXPECT_EQ(model.row("User", me.id), nullptr);
  EXPECT_EQ(model.row_count("BoardColumn"), 4u);
  EXPECT_EQ(mine->model().failures(), std::vector<std::string>{});
}

TEST_F(SyncStreamTest, KeepalivesFollowTheClockAndAnExpiredTokenEndsTheStream) {
  const Account me = owner();
  const auto stream = open_stream(me);
  ASSERT_TRUE(stream->wait_for_completions(1));
  const auto keepalives = [](const std::vector<nlohmann::json>& lines) {
    std::vector<int> seconds;
    for (const auto& line : lines) {
      if (line.contains("token_expires_in")) seconds.push_back(line.at("token_expires_in"));
    }
    return seconds;
  };
  // 600 - 20 leaves 580. This moves the manual clock, while the 5s below is a limit in real time.
  clock_->advance(20s);
  ASSERT_TRUE(stream->wait_for([&](const auto& lines) { return keepalives(lines).size() == 2; }, 5s));
  EXPECT_EQ(keepalives(stream->lines()), (std::vector<int>{600, 580}));

  // 620 seconds have now passed on a 600-second token, and the last line says 0, not -20. The
  // status stays 200 because the response head went out when the stream opened.
  clock_->advance(std::chrono::minutes(10));
  ASSERT_TRUE(stream->wait_for_end());
  EXPECT_EQ(keepalives(stream->lines()).back(), 0);
  EXPECT_EQ(stream->status(), 200);

  // The same token is refused from now on.
  const std::string token = sync_token(me);
  // This token was fetched after the first jump and is aged by exactly 600 seconds: zero seconds
  // left counts as expired, and the refusal comes as a 401 in place of a stream.
  clock_->advance(std::chrono::minutes(10));
  const auto stale = open_stream(token, nlohmann::json::object());
  ASSERT_TRUE(stale->wait_for_end());
  EXPECT_EQ(stale->status(), 401);
}

TEST_F(SyncStreamTest, SigningOutEndsTheSessionsSyncTokensAndItsOpenStreamAtOnce) {
  const Account me = owner();
  // The same user id with a second sign-in, hence another session. It shows that a sync token
  // depends on the session that fetched it, not just on the user.
  const Account same_user_elsewhere{me.id, sign_in()};
  const std::string token = sync_token(me);
  const std::string kept = sync_token(same_user_elsewhere);
  const auto stream = open_stream(token, {{"buckets", nlohmann::json::array()}, {"client_id", "device-a"}});
  const auto kept_stream = open_stream(kept, {{"buckets", nlohmann::json::array()}, {"client_id", "device-b"}});
  ASSERT_TRUE(stream->wait_for_completions(1));
  ASSERT_TRUE(kept_stream->wait_for_completions(1));

  const auto logout = post_json("/api/auth/logout", "", bearer(me.api_token));
  ASSERT_TRUE(logout);
  ASSERT_EQ(logout->status, 200);
  // Without any clock movement: the sign-out itself ends the stream.
  ASSERT_TRUE(stream->wait_for_end());
  EXPECT_EQ(stream->lines().back(), (nlohmann::json{{"token_expires_in", 0}}));
  const auto checkpoint = write_checkpoint(token, "device-a");
  ASSERT_TRUE(checkpoint);
  EXPECT_EQ(checkpoint->status, 401);
  const auto reopened = open_stream(token, nlohmann::json::object());
  ASSERT_TRUE(reopened->wait_for_end());
  EXPECT_EQ(reopened->status(), 401);

  // The user's other session keeps its token and its stream.
  const auto other_checkpoint = write_checkpoint(kept, "device-b");
  ASSERT_TRUE(other_checkpoint);
  EXPECT_EQ(other_checkpoint->status, 200);
  // Staying open is not enough: the new write checkpoint has to arrive as a second completion,
  // which proves that the stream still delivers.
  ASSERT_TRUE(kept_stream->wait_for_completions(2));
  EXPECT_FALSE(kept_stream->ended());
}

TEST_F(SyncStreamTest, StreamsEndPromptlyWhenTheServerStops) {
  const Account me = owner();
  std::vector<std::unique_ptr<StreamReader>> streams;
  for (int i = 0; i < 3; ++i) streams.push_back(open_stream(me, "device-" + std::to_string(i)));
  // With the first sync finished the streams are idle, so the stop has to wake them and can't rely
  // on their running out of data.
  for (auto& stream : streams) ASSERT_TRUE(stream->wait_for_completions(1));
  const auto started = std::chrono::steady_clock::now();
  app_->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  for (auto& stream : streams) EXPECT_TRUE(stream->wait_for_end(2s));
}

TEST_F(SyncStreamTest, BadSyncCallsAreRefusedWithAMessage) {
  const Account me = owner();
  const Account other = add_account("Other", "other@tessel.test");
  const std::string token = sync_token(me);
  const std::string theirs = sync_token(other);
  // Their payload under our signature: a forged user.
  const std::string forged = theirs.substr(0, theirs.find('.')) + token.substr(token.find('.'));
  // nullopt sends no header at all. The "Bearer" case is a login that works for other calls but is
  // the wrong kind here.
  const std::optional<std::string> authorizations[] = {
      std::nullopt,
      "Token ",
      "Token garbage",
      "Token " + forged,
      "Token " + token + "x",
      "Bearer " + me.api_token,
      "Token " + std::string(5000, 'a'),
  };
  for (const auto& authorization : authorizations) {
    SCOPED_TRACE(authorization.value_or("(none)").substr(0, 60));
    httplib::Headers headers;
    if (authorization) headers.emplace("Authorization", *authorization);
    const auto stream = client().Post("/sync/stream", headers, "{}", "application/json");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->status, 401);
    EXPECT_EQ(json_body(stream), (nlohmann::json{{"error", "同步凭证无效或已过期"}}));
    const auto checkpoint = client().Get("/write-checkpoint2.json?client_id=x", headers);
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->status, 401);
  }

  // These go out with a good token, so the body alone decides. A position must be a string of
  // digits that fits 64 bits: 99999999999999999999 has 20 digits, while the largest signed value,
  // 9223372036854775807, has 19. The last two are an overlong client_id and 64 brackets that are
  // never closed.
  const std::string bodies[] = {
      "",
      "not json",
      "[]",
      R"({"buckets": {}})",
      R"({"buckets": [1]})",
      R"({"buckets": [{"name": "b"}]})",
      R"({"buckets": [{"name": "b", "after": 5}]})",
      R"({"buckets": [{"name": "b", "after": "12a"}]})",
      R"({"buckets": [{"name": "b", "after": "-1"}]})",
      R"({"buckets": [{"name": "b", "after": "99999999999999999999"}]})",
      R"({"client_id": 7})",
      "{\"client_id\": \"" + std::string(200, 'c') + "\"}",
      std::string(64, '['),
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 60));
    const auto result = client().Post("/sync/stream", {{"Authorization", "Token " + token}}, body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_TRUE(json_body(result).contains("error"));
  }
  // A missing client_id and an empty one are refused alike, since a write checkpoint has to belong
  // to a device.
  for (const char* target : {"/write-checkpoint2.json", "/write-checkpoint2.json?client_id="}) {
    const auto result = client().Get(target, {{"Authorization", "Token " + token}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
  }
  // The server still serves.
  const auto stream = open_stream(me);
  EXPECT_TRUE(stream->wait_for_completions(1));
}

TEST_F(SyncStreamTest, OpIdsAndWriteCheckpointsKeepIncreasingAcrossRestarts) {
  const Account me = owner();
  const std::string project = personal_project(me);
  std::string token = sync_token(me);
  const auto first =
      json_body(write_checkpoint(token, "device-a")).at("data").at("write_checkpoint").get<std::string>();
  // Read before the membership is deleted; the ids in use after the restart must lie beyond this
  // mark.
  const std::string last_op = query_text("SELECT MAX(op_id) FROM ps_op");
  upload_ok(me, {delete_op("ProjectMember", query_text(R"(SELECT "id" FROM "ProjectMember")"))});

  restart();
  token = sync_token(me);  // the signing key survives too, but ask anew
  const auto second =
      json_body(write_checkpoint(token, "device-a")).at("data").at("write_checkpoint").get<std::string>();
  EXPECT_GT(std::stoll(second), std::stoll(first));
  personal_project(me);  // the membership comes back
  EXPECT_GT(std::stoll(query_text("SELECT MAX(op_id) FROM ps_op")), std::stoll(last_op));
  // A client with nothing stored takes in what was written on both sides of the restart and has to
  // end with matching checksums and one project.
  const auto stream = open_stream(me);
  ASSERT_TRUE(stream->wait_for_completions(1));
  EXPECT_EQ(stream->model().failures(), std::vector<std::string>{});
  EXPECT_EQ(stream->model().row_count("Project"), 1u);
}

TEST_F(SyncStreamTest, TokenAnswerNamesThisServerWhateverTheHostHeaderSays) {
  const Account me = owner();
  const std::string port = std::to_string(port_);
  // The Host header is followed only when it names the IPv4 loopback address or localhost together
  // with the port in use; otherwise the answer is that loopback address with the real port. A
  // wrong port, no port and an empty header thus fall back, as does the IPv6 form. Brackets are
  // stripped before the comparison, which is why [localhost] counts as localhost.
  const std::pair<std::string, std::string> cases[] = {
      {"127.0.0.1:" + port, "http://127.0.0.1:" + port},
      {"localhost:" + port, "http://localhost:" + port},
      {"evil.example:" + port, "http://127.0.0.1:" + port},
      {"127.0.0.1:1", "http://127.0.0.1:" + port},
      {"127.0.0.1", "http://127.0.0.1:" + port},
      {"[::1]:" + port, "http://127.0.0.1:" + port},
      // Longer than the small-string buffer: the parts must stay readable
      // after parsing (a freed heap copy is overwritten by the allocator).
      {"[localhost]:" + port, "http://localhost:" + port},
      {"", "http://127.0.0.1:" + port},
  };
  for (const auto& [host, endpoint] : cases) {
    SCOPED_TRACE(host);
    // Written out by hand to control the Host header exactly, including the empty one. Connection:
    // close asks the server to end the connection after its reply.
    const std::string request = "POST /api/powersync/token HTTP/1.1\r\nHost: " + host + "\r\nAuthorization: Bearer " +
                                me.api_token +
                                "\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const RawResponse response = raw_exchange(port_, request);
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(nlohmann::json::parse(response.body).at("endpoint"), endpoint);
  }
}

}  // namespace
}  // namespace tessel::backend::testing
