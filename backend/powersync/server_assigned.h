// The two values only the backend assigns: a project's code and a task's
// number within its project.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/store/database.h"

namespace tessel::backend {

// 2 to 8 of A-Z and 0-9.
bool is_valid_project_code(std::string_view code);

// A free code derived from the name's ASCII letters and digits ("Web App"
// → "WEBAPP", then "WEBAPP2", …), or "PRJ1", "PRJ2", … when the name has
// fewer than two of them.
std::string assign_project_code(Connection& db, std::string_view name);

// Whether a project other than `project_id` already has the code.
bool project_code_taken(Connection& db, std::string_view code, std::string_view project_id);

// Task numbers stay within what the UI's JavaScript numbers hold exactly,
// far from the 64-bit edge where "one more" would wrap around.
inline constexpr std::int64_t kMaxTaskNumber = (std::int64_t{1} << 53) - 1;

// The next number of the project: one above every number it ever gave out,
// so numbers of deleted tasks are not reused. Nothing once kMaxTaskNumber
// has been given out.
std::optional<std::int64_t> assign_task_number(Connection& db, std::string_view project_id);

}  // namespace tessel::backend
