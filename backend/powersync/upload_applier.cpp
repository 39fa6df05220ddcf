/*
 * Applies a client's batch of PUT and DELETE operations to the server's rows and then carries the
 * result into the users' buckets. The whole batch runs in one transaction, with a savepoint around
 * each operation, so a refused one is undone and reported while the others stand. OperationApplier
 * validates, checks access and writes, and returns the rows and memberships it touched as Changes.
 * These are merged over the batch, and publish() works through them once at the end, inside the
 * same transaction, noting whose buckets changed.
 */
#include "backend/powersync/upload_applier.h"

#include <chrono>

#include "backend/powersync/bucket_log.h"
#include "backend/powersync/bucket_rules.h"
#include "backend/powersync/server_assigned.h"
#include "backend/powersync/sync_rows.h"
#include "backend/util/log.h"

namespace tessel::backend {

namespace {

// A member who left a project may still delete its rows for this long, so
// that removing a whole project (memberships are deleted before the project
// itself, possibly in a later batch) completes.
constexpr std::int64_t kDepartureGraceMs = std::chrono::milliseconds(std::chrono::hours(1)).count();

// Thrown when an operation itself is at fault. Its message goes back to the client as it stands,
// while other exceptions are logged and answered with a general text.
struct Refusal {
  std::string message;
};

// Collected in sets, so a row written by several operations of a batch is published once, in its
// final state.
struct Changes {
  std::set<RowKey> rows;
  std::set<std::string> membership_projects;
  std::set<std::string> membership_users;

  void merge(const Changes& other) {
    rows.insert(other.rows.begin(), other.rows.end());
    membership_projects.insert(other.membership_projects.begin(), other.membership_projects.end());
    membership_users.insert(other.membership_users.begin(), other.membership_users.end());
  }
};

// A missing, null or non-text column gives nullopt, so two rows that both lack a value compare as
// equal.
std::optional<std::string> text_of(const RowValues& values, const char* column) {
  const auto found = values.find(column);
  if (found == values.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

const SyncColumn* find_column(const SyncTable& table, std::string_view name) {
  for (const SyncColumn& column : table.columns) {
    if (name == column.name) return &column;
  }
  return nullptr;
}

bool has_type(const nlohmann::json& value, SyncColumnType type) {
  if (value.is_null()) return true;
  if (type == SyncColumnType::text) return value.is_string();
  // Fractions are refused even when whole, such as 1.0, and so are booleans. Integers must fit a
  // signed 64-bit value: 9223372036854775808 parses as unsigned and is refused.
  if (!value.is_number_integer()) return false;
  return !value.is_number_unsigned() || value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX);
}

// Having every column present is what SyncRows::write() expects, and it lets put() read a column
// by name without looking for it first.
RowValues empty_row(const SyncTable& table) {
  RowValues values = nlohmann::json::object();
  for (const SyncColumn& column : table.columns) values[column.name] = nullptr;
  return values;
}

bool is_task_child(const SyncTable& table) {
  const std::string_view name = table.name;
  return name == "TaskMember" || name == "TaskTag";
}

class OperationApplier {
 public:
  // The user id is kept as a reference and has to outlive the applier.
  OperationApplier(Connection& db, const std::string& user_id, std::int64_t now_ms)
      : db_(db), rows_(db), rules_(db), user_id_(user_id), now_ms_(now_ms) {}

  Changes apply(const nlohmann::json& op) {
    if (!op.is_object()) throw Refusal{kMessageBadOperation};
    const SyncTable* table = nullptr;
    if (const auto name = op.find("table"); name != op.end() && name->is_string()) {
      table = find_sync_table(name->get_ref<const std::string&>());
    }
    // A read-only table gets the same answer as one that does not exist.
    if (table == nullptr || !table->writable) throw Refusal{kMessageUnknownTable};

    const auto kind = op.find("op");
    const bool is_put = kind != op.end() && *kind == "PUT";
    const bool is_delete = kind != op.end() && *kind == "DELETE";
    // An `op` that is not a string equals neither word and is refused here as well.
    if (!is_put && !is_delete) throw Refusal{kMessageUnknownOp};

    const auto uuid = op.find("uuid");
    if (uuid == op.end() || !uuid->is_string() || uuid->get_ref<const std::string&>().empty() ||
        uuid->get_ref<const std::string&>().size() > kMaxRowIdBytes) {
      throw Refusal{kMessageMissingRowId};
    }
    const std::string& id = uuid->get_ref<const std::string&>();

    Changes changes;
    if (is_delete) {
      remove(*table, id, changes);
    } else {
      const auto data = op.find("data");
      if (data == op.end() || !data->is_object()) throw Refusal{kMessageBadRowData};
      put(*table, id, *data, changes);
    }
    return changes;
  }

 private:
  void put(const SyncTable& table, const std::string& id, const nlohmann::json& data, Changes& changes) {
    const std::optional<RowValues> existing = rows_.find(table, id);
    // The PUT is laid over the stored row: a column that was not sent keeps its value, and one
    // sent as null is cleared. A PUT of only a title changes nothing else the client can set.
    RowValues row = existing ? *existing : empty_row(table);
    for (const auto& [name, value] : data.items()) {
      const SyncColumn* column = find_column(table, name);
      if (column == nullptr) continue;  // `id`, or a column this service does not keep
      if (!has_type(value, column->type)) throw Refusal{"字段 " + name + " 类型错误"};
      row[name] = value;
    }

    const std::string_view name = table.name;
    std::optional<std::string> project;
    if (name == "Project") {
      project = id;
      if (existing) {
        require_write(id);
        // Who owns a project and whether it is the personal one never change.
        row["ownerId"] = (*existing)["ownerId"];
        row["isPersonal"] = (*existing)["isPersonal"];
      } else {
        // A new project must name the uploading user as its owner, and a missing owner is refused
        // too.
        if (text_of(row, "ownerId") != user_id_) throw Refusal{kMessageNoProjectAccess};
        // Whatever the device sent, a project created by upload is not a personal one.
        row["isPersonal"] = 0;
      }
      settle_code(id, row, existing);
    } else {
      project = rules_.project_of(table, id, row);
      if (!project) throw Refusal{is_task_child(table) ? kMessageUnknownTask : kMessageNoProject};
      require_write(*project);
      if (existing) {
        const std::optional<std::string> before = rules_.project_of(table, id, *existing);
        // Moving a row to another project needs write access to both; otherwise a member of the
        // new one could pull rows out of a project they do not belong to.
        if (before && before != project) require_write(*before);
      }
    }

    if (name == "ProjectMember") {
      const std::optional<std::string> member = text_of(row, "userId");
      if (!member || !account_exists(*member)) throw Refusal{kMessageUnknownUser};
    }
    if (name == "Task" && !row["number"].is_null()) {
      // The type check has already made sure that a number which is not null is an integer in
      // range for this read.
      const std::int64_t number = row["number"].get<std::int64_t>();
      if (number < 1 || number > kMaxTaskNumber) throw Refusal{kMessageBadTaskNumber};
    }
    if (name == "Task" && row["number"].is_null()) {
      // Once given, a number stays; a device that has not seen it yet sends none.
      if (existing && !(*existing)["number"].is_null()) {
        row["number"] = (*existing)["number"];
      } else {
        const std::optional<std::int64_t> number = assign_task_number(db_, *project);
        if (!number) throw Refusal{kMessageTaskNumbersUsedUp};
        row["number"] = *number;
      }
    }

    // All checks come before this line, and the bookkeeping after it compares the new row with the
    // old copy in `existing`.
    rows_.write(table, id, row);
    changes.rows.emplace(table.name, id);
    if (name == "ProjectMember") {
      note_membership(changes, *project, row);
      // The old row counts as well: if the PUT changed the project or the user, those who lose
      // access need their buckets updated just like those who gain it.
      if (existing) note_membership(changes, rules_.project_of(table, id, *existing), *existing);
      // Someone who is a member again must lose the old leaving records, or the delete grace and
      // the messages for former members would still apply.
      forget_departure(*project, text_of(row, "userId").value_or(""));
    }
    // Tags and task members hold only a task id, so moving the task changes who sees them although
    // their own rows stay as they are.
    if (name == "Task" && existing && text_of(*existing, "projectId") != text_of(row, "projectId")) {
      note_task_children(changes, id);
    }
  }

  void remove(const SyncTable& table, const std::string& id, Changes& changes) {
    const std::optional<RowValues> existing = rows_.find(table, id);
    if (!existing) return;  // already gone: deleting is idempotent
    const std::optional<std::string> project = rules_.project_of(table, id, *existing);
    // A row without a project (e.g. a tag whose task is gone) is seen by
    // nobody; removing it is harmless.
    if (project && !can_write(*project) && !departed_recently(*project)) throw access_refusal(*project);

    rows_.remove(table, id);
    changes.rows.emplace(table.name, id);
    const std::string_view name = table.name;
    if (name == "ProjectMember") {
      note_membership(changes, project, *existing);
      if (project) {
        const std::optional<std::string> member = text_of(*existing, "userId");
        // Leaving by oneself and being removed by someone else are recorded apart: only a
        // departure opens the grace period, while both records lead to the messages for former
        // members.
        if (member == user_id_) {
          record_departure(*project);
        } else if (member) {
          record_removal(*project, *member);
        }
      }
    }
    // The child rows stay in their tables, but without the task they lead to no project, so they
    // have to be looked at again for every bucket.
    if (name == "Task") note_task_children(changes, id);
  }

  // A code given by the device is kept when it is well-formed and free;
  // otherwise the project keeps the one it has, or gets a new one.
  void settle_code(const std::string& id, RowValues& row, const std::optional<RowValues>& existing) {
    // By now the row holds the sent code or, if none was sent, the stored one, and either has to
    // pass the same test.
    const std::optional<std::string> requested = text_of(row, "code");
    if (requested && is_valid_project_code(*requested) && !project_code_taken(db_, *requested, id)) return;
    if (existing) {
      const std::optional<std::string> current = text_of(*existing, "code");
      if (current && !project_code_taken(db_, *current, id)) {
        row["code"] = *current;
        return;
      }
    }
    row["code"] = assign_project_code(db_, text_of(row, "name").value_or(""));
  }

  // Members may write; so may the owner of a project nobody is a member of
  // yet (a project the owner is creating).
  bool can_write(const std::string& project) {
    if (rules_.is_member(project, user_id_)) return true;
    const std::optional<RowValues> row = rows_.find(sync_table("Project"), project);
    // This lets an owner upload the project first and its first member row next. Once that member
    // exists, ownership alone no longer grants access.
    return row && text_of(*row, "ownerId") == user_id_ && rules_.members_of(project).empty();
  }

  void require_write(const std::string& project) {
    if (!can_write(project)) throw access_refusal(project);
  }

  // A former member learns which project their device's changes belonged
  // to; anyone else learns nothing about the project.
  Refusal access_refusal(const std::string& project) {
    // Both halves reuse ?1 and ?2, so two bindings serve the whole query, and a row from either
    // table is enough.
    Statement query = db_.prepare(
        "SELECT 1 FROM ps_removed_member WHERE project_id = ?1 AND user_id = ?2 "
        "UNION ALL SELECT 1 FROM ps_departure WHERE project_id = ?1 AND user_id = ?2");
    query.bind(1, project).bind(2, user_id_);
    if (!query.step()) return Refusal{kMessageNoProjectAccess};
    const std::optional<RowValues> row = rows_.find(sync_table("Project"), project);
    // The record of a former member can outlast the project, in which case there is no name left
    // to show.
    if (!row) return Refusal{kMessageProjectGone};
    return Refusal{std::string(kMessageLeftProjectPrefix) + text_of(*row, "name").value_or("") +
                   kMessageLeftProjectSuffix};
  }

  bool account_exists(const std::string& user) {
    Statement query = db_.prepare("SELECT 1 FROM users WHERE id = ?");
    query.bind(1, user);
    return query.step();
  }

  bool departed_recently(const std::string& project) {
    Statement query = db_.prepare("SELECT left_at FROM ps_departure WHERE project_id = ? AND user_id = ?");
    query.bind(1, project).bind(2, user_id_);
    // The limit is inclusive: a user who left exactly 3600000 ms ago may still delete, one
    // millisecond later no more.
    return query.step() && now_ms_ - query.column_int(0) <= kDepartureGraceMs;
  }

  void record_departure(const std::string& project) {
    // Leaving again after a return restarts the hour instead of failing on the existing record.
    Statement insert = db_.prepare(
        "INSERT INTO ps_departure (project_id, user_id, left_at) VALUES (?, ?, ?) "
        "ON CONFLICT (project_id, user_id) DO UPDATE SET left_at = excluded.left_at");
    insert.bind(1, project).bind(2, user_id_).bind(3, now_ms_).run();
  }

  void record_removal(const std::string& project, const std::string& user) {
    Statement insert = db_.prepare(
        "INSERT INTO ps_removed_member (project_id, user_id, removed_at) VALUES (?, ?, ?) "
        "ON CONFLICT (project_id, user_id) DO UPDATE SET removed_at = excluded.removed_at");
    insert.bind(1, project).bind(2, user).bind(3, now_ms_).run();
  }

  void forget_departure(const std::string& project, const std::string& user) {
    for (const char* sql : {"DELETE FROM ps_departure WHERE project_id = ? AND user_id = ?",
                            "DELETE FROM ps_removed_member WHERE project_id = ? AND user_id = ?"}) {
      Statement erase = db_.prepare(sql);
      erase.bind(1, project).bind(2, user).run();
    }
  }

  void note_membership(Changes& changes, const std::optional<std::string>& project, const RowValues& row) {
    if (project) changes.membership_projects.insert(*project);
    if (const std::optional<std::string> user = text_of(row, "userId")) changes.membership_users.insert(*user);
  }

  // Only marks the rows as touched and writes nothing; publish() decides later which buckets they
  // belong in.
  void note_task_children(Changes& changes, const std::string& task_id) {
    for (const char* child : {"TaskMember", "TaskTag"}) {
      for (const SyncRow& row : rows_.select(sync_table(child), R"("taskId" = ?)", {task_id})) {
        changes.rows.emplace(child, row.id);
      }
    }
  }

  Connection& db_;
  SyncRows rows_;
  BucketRules rules_;
  const std::string& user_id_;
  std::int64_t now_ms_;
};

void publish(Connection& db, const Changes& changes, std::set<std::string>& changed_users) {
  BucketLog log(db);
  BucketRules rules(db);
  // Starts from the users named in the membership rows, because someone just removed no longer
  // appears among the project's members.
  std::set<std::string> users = changes.membership_users;
  for (const std::string& project : changes.membership_projects) {
    // The remaining members are reconciled too, since a change of membership touches more than the
    // one user it names.
    for (std::string& member : rules.members_of(project)) users.insert(std::move(member));
  }
  for (const std::string& user : users) reconcile_user_bucket(db, log, user);
  for (const auto& [table, id] : changes.rows) sync_row_to_buckets(db, log, sync_table(table), id);
  // Only buckets that were written to count, so users whose data stayed the same are left out of
  // the report.
  for (const std::string& bucket : log.touched()) {
    if (std::optional<std::string> user = user_of_bucket(bucket)) changed_users.insert(std::move(*user));
  }
}

}  // namespace

UploadReport UploadApplier::apply(const std::string& user_id, const nlohmann::json& ops) {
  UploadReport report;
  // Read once, so all operations of a batch share one time for departures and the grace period.
  const std::int64_t now_ms = to_unix_ms(clock_.now());
  auto session = db_.lock();
  session->transaction([&] {
    OperationApplier applier(*session, user_id, now_ms);
    Changes all;
    std::size_t index = 0;
    for (const nlohmann::json& op : ops) {
      UploadResult result;
      // The client's own id is echoed with its JSON type so it can match results to operations.
      // Without one the position is used: the second operation of a batch gets "1".
      result.id = op.is_object() && op.contains("id") ? op["id"] : nlohmann::json(std::to_string(index));
      ++index;
      // An operation may have written several tables before it fails, and rolling back to this
      // point undoes all of that without losing the earlier operations.
      session->exec("SAVEPOINT upload_op");
      try {
        all.merge(applier.apply(op));
        session->exec("RELEASE upload_op");
        result.ok = true;
      } catch (const Refusal& refusal) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be released
        // as well.
        session->exec("ROLLBACK TO upload_op; RELEASE upload_op");
        result.error = refusal.message;
      } catch (const std::exception& error) {
        session->exec("ROLLBACK TO upload_op; RELEASE upload_op");
        log_line("[powersync]", std::string("upload operation failed: ") + error.what());
        result.error = "服务器内部错误，请稍后重试";
      }
      report.results.push_back(std::move(result));
    }
    // Runs inside the transaction so that rows and buckets are committed together. An exception
    // here is not caught per operation and leaves the transaction as a whole.
    publish(*session, all, report.changed_users);
  });
  return report;
}

}  // namespace tessel::backend
