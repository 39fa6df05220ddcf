/*
 * Finds done tasks that their board column has hidden for long enough and marks them and their
 * sub-tasks as archived. A pass parses the stored UTC times, works out in Shanghai calendar days
 * when each task became hidden, and compares the time since then with the project's delay. Rows
 * that are due are written and appended to the users' sync buckets in one transaction, and the
 * users whose buckets changed are returned. AutoArchiveLoop repeats the pass on its own thread and
 * hands those users to its wake callback.
 */
#include "backend/powersync/auto_archive.h"

#include "backend/powersync/bucket_log.h"
#include "backend/powersync/bucket_rules.h"
#include "backend/powersync/sync_rows.h"
#include "backend/util/iso_time.h"
#include "backend/util/log.h"

namespace tessel::backend {

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
// Asia/Shanghai keeps UTC+8 all year.
constexpr std::int64_t kShanghaiOffsetMs = 8LL * 60 * 60 * 1000;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the very end of a year.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years and 719468 the days from 0000-03-01 to 1970-01-01.
  // For 1970-01-01: era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Reverses days_from_civil. Day 0 gives doe 135080, yoe 369, doy 306 and mp 10 (March is 0), hence
// day 1 of month 1; the year gains 1 because January belongs to the next civil year, giving 1970.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Rounds toward negative infinity, where plain division rounds toward zero: -1 / 7 is 0 but
// floor_div(-1, 7) is -1. Instants and days before 1970 need this to land in the right day or
// week.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The Shanghai day of an instant, and the instant its day starts.
std::int64_t shanghai_day(std::int64_t ms) { return floor_div(ms + kShanghaiOffsetMs, kDayMs); }
// Day 0 starts at -28800000, which is 1969-12-31T16:00Z.
std::int64_t shanghai_day_start(std::int64_t day) { return day * kDayMs - kShanghaiOffsetMs; }

}  // namespace

std::optional<std::int64_t> parse_iso_utc_ms(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS, optional fraction, then "Z".
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  // The extra character guarantees that `rest` below isn't empty, so rest.front() is valid.
  if (text.size() < kShape.size() + 1) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const int y = number(0, 4), mo = number(5, 2), d = number(8, 2);
  const int h = number(11, 2), mi = number(14, 2), s = number(17, 2);
  std::string_view rest = text.substr(kShape.size());
  int ms = 0;
  if (rest.front() == '.') {
    std::size_t digits = 1;
    // The scale goes 100, 10, 1, then 0, so ".5" is 500 ms and digits after the third are checked
    // but add nothing: ".1239" is 123 ms.
    int scale = 100;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
      ms += (rest[digits] - '0') * scale;
      scale /= 10;
      ++digits;
    }
    if (digits == 1) return std::nullopt;
    rest = rest.substr(digits);
  }
  // Second 60 is accepted for leap seconds and counts as the first second of the next minute.
  if (rest != "Z" || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  const std::int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  return days * kDayMs + ((h * 60LL + mi) * 60 + s) * 1000 + ms;
}

// Delays are fixed spans, so "1m" is 30 days whatever the month. The query in run_auto_archive
// lists the same three values; a new one has to be added in both places.
std::optional<std::int64_t> auto_archive_delay_ms(std::string_view setting) {
  if (setting == "3d") return 3 * kDayMs;
  if (setting == "1w") return 7 * kDayMs;
  if (setting == "1m") return 30 * kDayMs;
  return std::nullopt;
}

std::optional<std::int64_t> hidden_since_ms(std::string_view retention, const std::optional<std::string>& done_at,
                                            const std::optional<std::string>& updated_at) {
  const bool bounded =
      retention == "never" || retention == "today" || retention == "3d" || retention == "week" || retention == "month";
  if (!bounded) return std::nullopt;  // "forever", empty and unknown values show done tasks always
  const std::optional<std::int64_t> done = done_at ? parse_iso_utc_ms(*done_at) : std::nullopt;
  // Without a readable `doneAt`, the update time is used as it is, without rounding to a day
  // boundary and whichever bounded retention is set.
  if (!done) return updated_at ? parse_iso_utc_ms(*updated_at) : std::nullopt;
  if (retention == "never") return done;
  const std::int64_t day = shanghai_day(*done);
  // A task done at 2026-10-26T17:00Z is done on the 27th in Shanghai, so "today" hides it when the
  // 28th starts there, at 2026-10-27T16:00Z.
  if (retention == "today") return shanghai_day_start(day + 1);
  if (retention == "3d") return shanghai_day_start(day + 3);
  if (retention == "week") {
    // Weeks start on Monday; 1970-01-01 was a Thursday (index 3).
    const std::int64_t weekday = (day + 3) - floor_div(day + 3, 7) * 7;
    // The Monday after the done day's week. For day 0, a Thursday, the weekday is 3 and the result
    // is day 4, Monday 1970-01-05.
    return shanghai_day_start(day - weekday + 7);
  }
  const Civil civil = civil_from_days(day);
  const bool december = civil.month == 12;
  // The first day of the following month; December moves on to January of the next year.
  return shanghai_day_start(days_from_civil(december ? civil.year + 1 : civil.year, december ? 1 : civil.month + 1, 1));
}

AutoArchiveRun run_auto_archive(Database& db, std::int64_t now_ms) {
  AutoArchiveRun result;
  const std::string stamp = format_iso_utc(now_ms);
  auto session = db.lock();
  session->transaction([&] {
    // A task whose column is missing stays in the result through the LEFT JOIN and gets "forever",
    // so it is never due.
    Statement candidates = session->prepare(
        R"(SELECT t."id", p."autoArchive", COALESCE(c."retention", 'forever'), t."doneAt", t."updatedAt" )"
        R"(FROM "Task" t JOIN "Project" p ON p."id" = t."projectId" )"
        R"(LEFT JOIN "BoardColumn" c ON c."id" = t."columnId" AND c."projectId" = t."projectId" )"
        R"(WHERE p."autoArchive" IN ('3d', '1w', '1m') AND t."parentId" IS NULL )"
        R"(AND COALESCE(t."archived", 0) = 0 AND t."status" = 'done')");
    // Due ids are collected first, so no row is changed while the query is still stepping over the
    // same table.
    std::vector<std::string> due;
    while (candidates.step()) {
      const std::optional<std::int64_t> delay = auto_archive_delay_ms(candidates.column_text(1));
      const std::optional<std::int64_t> since = hidden_since_ms(
          candidates.column_text(2), candidates.column_optional_text(3), candidates.column_optional_text(4));
      // With "3d" and retention "today", a task done on Monday is hidden from Tuesday 00:00 and is
      // due from Friday 00:00, Shanghai time.
      if (delay && since && now_ms - *since >= *delay) due.push_back(candidates.column_text(0));
    }
    if (due.empty()) return;

    SyncRows rows(*session);
    BucketLog log(*session);
    const SyncTable& tasks = sync_table("Task");
    for (const std::string& id : due) {
      std::vector<std::string> changed{id};
      // Direct children go along whatever their own status.
      for (const SyncRow& child : rows.select(tasks, R"("parentId" = ?)", {id})) changed.push_back(child.id);
      for (const std::string& row_id : changed) {
        std::optional<RowValues> values = rows.find(tasks, row_id);
        if (!values) continue;
        (*values)["archived"] = 1;
        (*values)["archivedAt"] = stamp;
        (*values)["archiveSource"] = "auto";
        (*values)["updatedAt"] = stamp;
        // The row is stored before the bucket step, which is given only its id and not the new
        // values.
        rows.write(tasks, row_id, *values);
        sync_row_to_buckets(*session, log, tasks, row_id);
      }
      ++result.archived;
    }
    // Only buckets that actually got an operation are listed, so users for whom nothing changed
    // aren't woken.
    for (const std::string& bucket : log.touched()) {
      if (std::optional<std::string> user = user_of_bucket(bucket)) result.changed_users.insert(std::move(*user));
    }
  });
  return result;
}

void AutoArchiveLoop::start() {
  // A second start() does nothing while the thread exists. After stop() the thread is no longer
  // joinable, so the loop can be started again.
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void AutoArchiveLoop::stop() {
  {
    // Setting the flag under the mutex keeps the wake-up from falling between the loop's check and
    // its wait. The lock must be released before join(), since the loop needs the mutex to leave
    // its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AutoArchiveLoop::run() {
  std::unique_lock lock(mutex_);
  // wait_for returns false on timeout, which runs a pass, and true once stopping, which ends the
  // loop. The first pass thus comes one interval after start(). The mutex stays held during a
  // pass, so stop() waits for it to finish, and the wake callback must not call stop().
  while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
    try {
      const AutoArchiveRun run = run_auto_archive(db_, to_unix_ms(clock_.now()));
      if (run.archived > 0) {
        log_line("[powersync]", "auto-archived " + std::to_string(run.archived) + " task(s)");
        wake_users_(run.changed_users);
      }
    } catch (const std::exception& error) {
      // A locked or full database must not end the job for good.
      log_line("[powersync]", std::string("auto-archive failed: ") + error.what());
    }
  }
}

}  // namespace tessel::backend
