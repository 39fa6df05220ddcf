// GET /api/projects: makes sure the user has a personal project (a member of
// it, with the four default board columns) and lists the user's projects.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "backend/store/database.h"

namespace tessel::backend {

inline constexpr const char* kPersonalProjectName = "个人项目";

struct ProjectListing {
  nlohmann::json items;                 // project summaries
  std::set<std::string> changed_users;  // whose buckets changed
};

// Creates what is missing of the user's personal project, in one
// transaction, then lists the user's projects: active ones first, most
// recently updated first.
ProjectListing list_projects_with_personal(Database& db, const std::string& user_id, const std::string& now_iso);

}  // namespace tessel::backend
