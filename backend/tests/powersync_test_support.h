// Test support for the sync area: accounts beside the owner, upload and
// project calls, an NDJSON stream reader on its own thread, and a small
// client model that checks what a sync client checks (checksums per
// bucket, op ids, write checkpoints) while it applies the operations.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/auth/token_store.h"
#include "backend/auth/user_store.h"
#include "backend_fixture.h"

namespace tessel::backend::testing {

struct Account {
  std::string id;
  std::string api_token;
};

// What a sync client holds after applying the lines it received.
class ClientModel {
 public:
  // Applies one line; records a failure for anything a real client rejects.
  void apply(const nlohmann::json& line);

  // type → id → row data, for the rows a PUT left in place.
  std::map<std::string, std::map<std::string, nlohmann::json>> rows() const;
  std::size_t row_count(const std::string& type) const;
  const nlohmann::json* row(const std::string& type, const std::string& id) const;

  const std::vector<std::string>& failures() const { return failures_; }
  int completed_checkpoints() const { return completed_; }
  std::string write_checkpoint() const { return write_checkpoint_; }
  std::string last_op_id() const { return last_op_id_; }
  // Ops ever received, by kind.
  int ops_of_kind(const std::string& kind) const;

 private:
  struct Bucket {
    std::uint32_t checksum = 0;
    std::map<std::pair<std::string, std::string>, nlohmann::json> rows;
    long long last_op = 0;
  };
  std::map<std::string, Bucket> buckets_;
  std::map<std::string, std::uint32_t> announced_;
  std::map<std::string, int> kinds_;
  std::vector<std::string> failures_;
  bool saw_checkpoint_ = false;
  int completed_ = 0;
  std::string write_checkpoint_;
  std::string last_op_id_;
};

// POST /sync/stream on a background thread, collecting lines.
class StreamReader {
 public:
  StreamReader(int port, std::string sync_token, nlohmann::json body);
  ~StreamReader();
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // Waits until `done` holds for the lines read so far (true) or the time
  // is up (false).
  bool wait_for(const std::function<bool(const std::vector<nlohmann::json>&)>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until the server has ended the response.
  bool wait_for_end(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits for the n-th checkpoint_complete (counting from 1).
  bool wait_for_completions(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<nlohmann::json> lines();
  ClientModel model();
  bool ended();
  int status();
  void stop();

 private:
  httplib::Client client_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> lines_;
  std::string partial_;
  std::string error_body_;
  bool ended_ = false;
  int status_ = 0;
};

class SyncTest : public BackendTest {
 protected:
  // An account with a signed-in API token.
  Account add_account(const std::string& name, const std::string& email);
  Account owner();

  std::string sync_token(const Account& account);
  nlohmann::json upload(const Account& account, const std::vector<nlohmann::json>& ops);
  // The `results` of an upload, which must be answered with 200.
  std::vector<bool> upload_ok(const Account& account, const std::vector<nlohmann::json>& ops);
  nlohmann::json projects(const Account& account);
  // The id of the account's personal project (created on demand).
  std::string personal_project(const Account& account);
  std::string column_of(const std::string& project_id, int sort_order);

  httplib::Result write_checkpoint(const std::string& sync_token, const std::string& client_id);

  std::unique_ptr<StreamReader> open_stream(const std::string& sync_token, const nlohmann::json& body);
  std::unique_ptr<StreamReader> open_stream(const Account& account, const std::string& client_id = "device-a");
};

// Upload operations, as the client builds them.
nlohmann::json put_op(const std::string& table, const std::string& id, nlohmann::json data);
nlohmann::json delete_op(const std::string& table, const std::string& id);
// A whole Task row with sensible values; `fields` override them.
nlohmann::json task_row(const std::string& project_id, const std::string& column_id, const std::string& title,
                        nlohmann::json fields = nlohmann::json::object());
// A new project as the device creates it: project, owner's membership, one column.
std::vector<nlohmann::json> new_project_ops(const std::string& project_id, const std::string& owner_id,
                                            const std::string& name, const std::string& column_id);

}  // namespace tessel::backend::testing
