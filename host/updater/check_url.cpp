#include "host/updater/check_url.h"

#include <curl/curl.h>

#include <memory>

#include "host/updater/http_fetch.h"

namespace tessel::updater {
namespace {

constexpr std::string_view kSequencePlaceholder = "{{current_sequence}}";

struct UrlCloser {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

UpdateError invalid_endpoint(const std::string& message) {
  return UpdateError::configuration("invalid endpoint URL: " + message);
}

}  // namespace

Result<std::string> build_check_url(const std::string& endpoint, uint64_t sequence, const CheckQuery& query) {
  std::string address = endpoint;
  const std::string number = std::to_string(sequence);
  for (std::size_t at = address.find(kSequencePlaceholder); at != std::string::npos;
       at = address.find(kSequencePlaceholder, at + number.size())) {
    address.replace(at, kSequencePlaceholder.size(), number);
  }
  if (auto problem = url_problem(address)) return invalid_endpoint(*problem);

  std::unique_ptr<CURLU, UrlCloser> url(curl_url());
  if (!url) return invalid_endpoint("out of memory");
  if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0); code != CURLUE_OK)
    return invalid_endpoint(curl_url_strerror(code));
  const auto append = [&url](const std::string& name, const std::string& value) {
    const std::string pair = name + "=" + value;
    return curl_url_set(url.get(), CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY | CURLU_URLENCODE);
  };
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"binary_version", query.binary_version},
                                    {"platform", query.platform},
                                    {"arch", query.arch}}) {
    if (CURLUcode code = append(name, value); code != CURLUE_OK) return invalid_endpoint(curl_url_strerror(code));
  }
  if (query.channel) {
    if (CURLUcode code = append("channel", *query.channel); code != CURLUE_OK)
      return invalid_endpoint(curl_url_strerror(code));
  }
  char* text = nullptr;
  if (CURLUcode code = curl_url_get(url.get(), CURLUPART_URL, &text, 0); code != CURLUE_OK)
    return invalid_endpoint(curl_url_strerror(code));
  std::string result(text);
  curl_free(text);
  return result;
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
