// The parameters of an update check: the path's current sequence and the
// query's binary_version, platform, arch and channel.
#pragma once

#include "backend/server/http_message.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/semver/semantic_version.h"

namespace tessel::backend {

inline constexpr const char* kMessageBadSequence = "更新序号格式不正确";
inline constexpr const char* kMessageBadBinaryVersion = "客户端版本号格式不正确";
inline constexpr const char* kMessageBadPlatform = "平台参数格式不正确";
inline constexpr const char* kMessageBadChannel = "发布渠道格式不正确";

struct CheckQuery {
  std::uint64_t current_sequence = 0;
  // Absent when the caller (e.g. the UI reading the newest manifest) names
  // no host version: then every release fits.
  std::optional<SemanticVersion> binary_version;
  std::string channel;
};

// Decimal digits that fit 64 bits, or nothing.
std::optional<std::uint64_t> parse_sequence(std::string_view text);

// platform and arch are checked for shape only: a UI bundle is the same web
// assets on every platform. Throws ApiError bad_request.
CheckQuery parse_check_query(std::string_view sequence_text, const Request& req);

// The channel parameter, or the default channel. Throws ApiError bad_request.
std::string channel_parameter(const Request& req);

}  // namespace tessel::backend
