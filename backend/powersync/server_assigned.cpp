/*
 * Picks free project codes and the next task number by asking the database what is already taken.
 * A code is only looked up, not reserved, so the caller must write the project in the same
 * transaction, or two projects could be given the same one. A task number is recorded in
 * ps_task_number as soon as it is handed out.
 */
#include "backend/powersync/server_assigned.h"

#include <algorithm>

namespace tessel::backend {

namespace {

constexpr std::size_t kMinCodeLength = 2;
constexpr std::size_t kMaxCodeLength = 8;
constexpr std::string_view kFallbackCodeBase = "PRJ";

// Compares plain ranges, so the bytes of a multibyte UTF-8 character fail both and add nothing to
// a code.
bool is_code_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool code_in_use(Connection& db, std::string_view code) {
  Statement query = db.prepare(R"(SELECT 1 FROM "Project" WHERE "code" = ? LIMIT 1)");
  query.bind(1, code);
  return query.step();
}

}  // namespace

bool is_valid_project_code(std::string_view code) {
  return code.size() >= kMinCodeLength && code.size() <= kMaxCodeLength &&
         std::all_of(code.begin(), code.end(), is_code_char);
}

std::string assign_project_code(Connection& db, std::string_view name) {
  std::string base;
  for (const char c : name) {
    if (base.size() == kMaxCodeLength) break;
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (is_code_char(upper)) base.push_back(upper);
  }
  int suffix = 2;
  // Leads straight to the loop, so a bare PRJ is never tried.
  if (base.size() < kMinCodeLength) {
    base = kFallbackCodeBase;
    suffix = 1;
  } else if (!code_in_use(db, base)) {
    return base;
  }
  for (;; ++suffix) {
    const std::string digits = std::to_string(suffix);
    // The digits replace the end of a long base to keep within eight characters: WEBAPPLI is
    // followed by WEBAPPL2 and, after WEBAPPL9, by WEBAPP10. The min keeps the unsigned
    // subtraction from wrapping.
    const std::string candidate = base.substr(0, kMaxCodeLength - std::min(digits.size(), kMaxCodeLength)) + digits;
    if (!code_in_use(db, candidate)) return candidate;
  }
}

// Leaving out the project's own id lets it keep the code it already has.
bool project_code_taken(Connection& db, std::string_view code, std::string_view project_id) {
  Statement query = db.prepare(R"(SELECT 1 FROM "Project" WHERE "code" = ? AND "id" <> ? LIMIT 1)");
  query.bind(1, code).bind(2, project_id);
  return query.step();
}

std::optional<std::int64_t> assign_task_number(Connection& db, std::string_view project_id) {
  // The counter remembers deleted tasks, and the table covers numbers the counter has not seen.
  // With a counter of 7 and a highest task of 5 the next is 8; with no counter and a highest task
  // of 12 it is 13.
  Statement highest =
      db.prepare(R"(SELECT MAX(COALESCE((SELECT last_number FROM ps_task_number WHERE project_id = ?1), 0), )"
                 R"(COALESCE((SELECT MAX("number") FROM "Task" WHERE "projectId" = ?1), 0)))");
  highest.bind(1, project_id);
  const std::int64_t last = highest.step() ? highest.column_int(0) : 0;
  if (last >= kMaxTaskNumber) return std::nullopt;
  const std::int64_t next = std::max<std::int64_t>(last, 0) + 1;
  Statement record = db.prepare(
      "INSERT INTO ps_task_number (project_id, last_number) VALUES (?, ?) "
      "ON CONFLICT (project_id) DO UPDATE SET last_number = excluded.last_number");
  record.bind(1, project_id).bind(2, next).run();
  return next;
}

}  // namespace tessel::backend
