/*
 * Fills the sequence number into the endpoint text, then adds the query parameters one by one,
 * each step parsing the whole address and replacing it with the extended one. The first step that
 * fails ends the build with a configuration error, so a partly built address is not returned. The
 * two name functions are decided by the preprocessor, so they report what the program was built
 * for, not the machine it runs on.
 */
#include "host/updater/check_url.h"

#include "host/updater/http_fetch.h"

namespace tessel::updater {
namespace {

constexpr std::string_view kSequencePlaceholder = "{{current_sequence}}";

Error invalid_endpoint(const std::string& message) { return Error::configuration("invalid endpoint URL: " + message); }

}  // namespace

Result<std::string> build_check_url(const std::string& endpoint, uint64_t sequence, const CheckQuery& query) {
  std::string address = endpoint;
  const std::string number = std::to_string(sequence);
  // The search resumes behind the inserted digits, so with sequence 42 "/u/{{current_sequence}}"
  // becomes "/u/42" and every further placeholder is filled too.
  for (std::size_t at = address.find(kSequencePlaceholder); at != std::string::npos;
       at = address.find(kSequencePlaceholder, at + number.size())) {
    address.replace(at, kSequencePlaceholder.size(), number);
  }
  // Comes after the replacement, so the braces of a placeholder do not have to parse as part of a
  // URL.
  if (auto problem = url_problem(address)) return invalid_endpoint(*problem);

  const auto append = [&address](const std::string& name, const std::string& value) -> Result<void> {
    std::string error;
    auto extended = append_query_parameter(address, name, value, error);
    if (!extended) return invalid_endpoint(error);
    address = std::move(*extended);
    return success();
  };
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"binary_version", query.binary_version},
                                    {"platform", query.platform},
                                    {"arch", query.arch}}) {
    if (auto appended = append(name, value); !appended) return appended.error();
  }
  if (query.channel) {
    if (auto appended = append("channel", *query.channel); !appended) return appended.error();
  }
  return address;
}

std::string build_platform_name() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#else
  return "linux";
#endif
}

std::string build_arch_name() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#else
  return "unknown";
#endif
}

}  // namespace tessel::updater
