// Writing answers: JSON bodies, the {"error": "…"} shape, empty answers.
#pragma once

#include "backend/server/http_message.h"

#include <nlohmann/json.hpp>
#include <string>

#include "backend/server/api_error.h"

namespace tessel::backend {

// JSON text that never throws: invalid UTF-8 is replaced, not rejected.
std::string dump_json(const nlohmann::json& value);

void respond_json(Response& res, const nlohmann::json& value, int status = 200);
void respond_error(Response& res, const ApiError& error);
void respond_no_content(Response& res);

}  // namespace tessel::backend
