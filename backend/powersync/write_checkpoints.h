// Write checkpoints: after uploading, a client asks for one and then waits
// until a checkpoint carrying it (or a later one) arrives on its stream
// before it applies server state over its local rows. Each id is larger than
// every earlier one, across restarts too.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "backend/store/database.h"

namespace tessel::backend {

// Client ids whose write checkpoints are kept per user (the most recent).
inline constexpr std::int64_t kMaxWriteCheckpointClients = 64;

// Creates the next write checkpoint for the user's client and returns it.
// Runs inside the caller's transaction.
std::int64_t create_write_checkpoint(Connection& db, std::string_view user_id, std::string_view client_id,
                                     std::int64_t now_ms);

// The client's latest write checkpoint, if it ever asked for one.
std::optional<std::int64_t> current_write_checkpoint(Connection& db, std::string_view user_id,
                                                     std::string_view client_id);

}  // namespace tessel::backend
