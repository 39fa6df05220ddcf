// Applies a batch of uploaded changes: each operation in order, by the row id
// the device gave it (PUT = upsert of the whole row, DELETE = delete). One
// refused operation does not stop the others. Afterwards the buckets of
// everyone who sees the changed rows are brought up to date.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "backend/store/database.h"
#include "backend/util/clock.h"

namespace tessel::backend {

// Most operations in one upload; the client sends at most 100.
inline constexpr std::size_t kMaxUploadOps = 1000;
// Longest row id accepted.
inline constexpr std::size_t kMaxRowIdBytes = 128;

inline constexpr const char* kMessageUnknownTable = "未知的数据表";
inline constexpr const char* kMessageUnknownOp = "未知的操作类型";
inline constexpr const char* kMessageMissingRowId = "缺少有效的行标识";
inline constexpr const char* kMessageBadRowData = "行数据格式错误";
inline constexpr const char* kMessageNoProjectAccess = "无权修改该项目的数据";
// For someone who was a member: their device still holds changes to it.
inline constexpr const char* kMessageLeftProjectPrefix = "你已不在项目「";
inline constexpr const char* kMessageLeftProjectSuffix = "」中，本机对它的修改未能同步";
inline constexpr const char* kMessageProjectGone = "项目已被删除，本机对它的修改未能同步";
inline constexpr const char* kMessageNoProject = "缺少所属项目";
inline constexpr const char* kMessageUnknownTask = "任务不存在";
inline constexpr const char* kMessageUnknownUser = "用户不存在";
inline constexpr const char* kMessageBadOperation = "操作格式错误";
inline constexpr const char* kMessageBadTaskNumber = "任务编号无效";
inline constexpr const char* kMessageTaskNumbersUsedUp = "项目的任务编号已用完";

struct UploadResult {
  nlohmann::json id;  // the operation's own id, echoed
  bool ok = false;
  std::string error;  // set when refused
};

struct UploadReport {
  std::vector<UploadResult> results;
  // Users whose buckets changed; their streams need a wake-up.
  std::set<std::string> changed_users;
};

class UploadApplier {
 public:
  UploadApplier(Database& db, const Clock& clock) : db_(db), clock_(clock) {}

  // `ops` must be an array of at most kMaxUploadOps entries (the caller
  // checks). Throws only for storage failures.
  UploadReport apply(const std::string& user_id, const nlohmann::json& ops);

 private:
  Database& db_;
  const Clock& clock_;
};

}  // namespace tessel::backend
