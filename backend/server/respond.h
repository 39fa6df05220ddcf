// Writing answers: JSON bodies, the {"error": "…"} shape, empty answers.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "backend/server/api_error.h"

namespace tessel::backend {

// JSON text that never throws: invalid UTF-8 is replaced, not rejected.
std::string dump_json(const nlohmann::json& value);

void respond_json(httplib::Response& res, const nlohmann::json& value, int status = 200);
void respond_error(httplib::Response& res, const ApiError& error);
void respond_no_content(httplib::Response& res);

}  // namespace tessel::backend
