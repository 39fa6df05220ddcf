// The updater's HTTP seam on Windows: WinHTTP, the system's own client,
// with its proxy settings and certificate store. WinHTTP times single
// operations, so the whole transfer's limit is kept here: every wait gets
// at most the time that is left, and the deadline is checked per chunk.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "host/updater/http_fetch.h"
#include "host/updater/url_text.h"
#include "host/updater/windows/system_error_text.h"

namespace tessel::updater {
namespace {

using windows::system_error_text;
using windows::wide_from_utf8;
using SteadyClock = std::chrono::steady_clock;

constexpr uint64_t kDefaultReserve = 1024 * 1024;
constexpr DWORD kChunkBytes = 64 * 1024;

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// The commonest causes in the same words on every build (they reach the
// user and the logs); the rest in the system's words.
Error winhttp_error(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what some WinHTTP builds pass on from the socket
      return Error::network("Timeout was reached");
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case WSAECONNREFUSED: return Error::network("Couldn't connect to server");
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return Error::network("Couldn't resolve host name");
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      return Error::network("SSL peer certificate or SSH remote key was not OK: " +
                            system_error_text(code, GetModuleHandleW(L"winhttp.dll")));
    case ERROR_WINHTTP_REDIRECT_FAILED:  // Wine's answer to a redirect the policy forbids
      return Error::network("redirect refused (from https to http, or past the fifth)");
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return Error::network("SSL connect error: " + system_error_text(code, GetModuleHandleW(L"winhttp.dll")));
    default: return Error::network(system_error_text(code, GetModuleHandleW(L"winhttp.dll")));
  }
}

Error last_winhttp_error() { return winhttp_error(GetLastError()); }

int remaining_ms(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 1, INT32_MAX));
}

bool set_timeouts(HINTERNET request, SteadyClock::time_point deadline) {
  const int left = remaining_ms(deadline);
  return WinHttpSetTimeouts(request, left, left, left, left) != FALSE;
}

std::optional<uint64_t> announced_length(HINTERNET request) {
  wchar_t text[32] = {};
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  uint64_t value = 0;
  std::size_t digits = 0;
  for (const wchar_t* c = text; *c; ++c, ++digits) {
    if (*c < L'0' || *c > L'9' || digits >= 19) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(*c - L'0');
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// Closes the request handle when the updater is shut down: that is what
// ends a synchronous WinHTTP call blocked on a silent server at once.
class CancelWatch {
 public:
  CancelWatch(Internet& request, const Cancellation& cancellation) : request_(request) {
    watcher_ = std::thread([this, &cancellation] {
      while (true) {
        const bool cancelled = !cancellation.wait_for(std::chrono::milliseconds(50));
        std::lock_guard lock(mutex_);
        if (finished_) return;
        if (cancelled) {
          WinHttpCloseHandle(request_.release());
          return;
        }
      }
    });
  }
  ~CancelWatch() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    watcher_.join();
  }
  CancelWatch(const CancelWatch&) = delete;
  CancelWatch& operator=(const CancelWatch&) = delete;

 private:
  Internet& request_;
  std::mutex mutex_;
  bool finished_ = false;
  std::thread watcher_;
};

// The system's proxy configuration; older systems know only the static one.
Internet open_session() {
  Internet session(WinHttpOpen(L"Tessel-Updater", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    session.reset(WinHttpOpen(L"Tessel-Updater", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  }
  return session;
}

}  // namespace

std::optional<std::string> resolve_url(const std::string& base, const std::string& reference, std::string& error) {
  return resolve_url_reference(base, reference, error);
}

std::optional<std::string> url_problem(const std::string& url) {
  std::string error;
  auto parts = parse_absolute_url(url, error);
  if (!parts) return error;
  if (parts->scheme != "http" && parts->scheme != "https") return "unsupported URL scheme \"" + parts->scheme + "\"";
  return std::nullopt;
}

std::string url_path(const std::string& url) {
  std::string error;
  auto parts = parse_absolute_url(url, error);
  if (!parts) return {};
  return parts->path.empty() ? "/" : parts->path;
}

std::optional<std::string> append_query_parameter(const std::string& url, const std::string& name,
                                                  const std::string& value, std::string& error) {
  auto parts = parse_absolute_url(url, error);
  if (!parts) return std::nullopt;
  const std::string pair = form_encode(name) + "=" + form_encode(value);
  parts->query = parts->query && !parts->query->empty() ? *parts->query + "&" + pair : pair;
  return compose_url(*parts);
}

namespace {

Result<HttpAnswer> transfer(const HttpGet& request, const Cancellation& cancellation) {
  const auto deadline = SteadyClock::now() + request.timeout;
  std::string error;
  auto parts = parse_absolute_url(request.url, error);
  if (!parts) return Error::network("invalid URL: " + error);
  const bool secure = parts->scheme == "https";
  if (!secure && (parts->scheme != "http" || request.https_only))
    return Error::network("protocol \"" + parts->scheme + "\" not supported");
  // Trust comes from the Windows certificate store; a PEM file of extra
  // anchors is a libcurl notion with no WinHTTP counterpart.
  if (!request.ca_file.empty())
    return Error::network(
        "extra trust anchors are not supported here; add the certificate to the Windows "
        "certificate store");
  if (cancellation.cancelled()) return Error::network("cancelled");

  Internet session = open_session();
  if (!session) return last_winhttp_error();
  // WinHTTP follows redirects itself, at most five; from https down to
  // http only when https is not required.
  DWORD redirects = 5;
  WinHttpSetOption(session.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
  const std::wstring host = wide_from_utf8(parts->host);
  const INTERNET_PORT port = parts->port.value_or(secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  Internet connection(WinHttpConnect(session.get(), host.c_str(), port, 0));
  if (!connection) return last_winhttp_error();

  std::string target = parts->path.empty() ? "/" : parts->path;
  if (parts->query) target += "?" + *parts->query;
  // Already escaped by the URL's own writer: WinHTTP must not escape again.
  Internet http(WinHttpOpenRequest(
      connection.get(), L"GET", wide_from_utf8(target).c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES,
      WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY | (secure ? WINHTTP_FLAG_SECURE : 0)));
  if (!http) return last_winhttp_error();
  // One request per transfer: a connection kept alive would only linger
  // in the server until its idle time-out.
  DWORD no_keep_alive = WINHTTP_DISABLE_KEEP_ALIVE;
  WinHttpSetOption(http.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_keep_alive, sizeof no_keep_alive);
  DWORD policy = request.https_only ? WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP
                                    : WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;
  WinHttpSetOption(http.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  for (const auto& [name, value] : request.headers) {
    const std::wstring line = wide_from_utf8(name + ": " + value);
    if (!WinHttpAddRequestHeaders(http.get(), line.c_str(), static_cast<DWORD>(line.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
      return last_winhttp_error();
  }

  // Every call below goes through `request`, which the watch may close;
  // a call on a closed handle fails, and the failure is then "cancelled".
  HINTERNET request_handle = http.get();
  CancelWatch watch(http, cancellation);
  const auto failed = [&cancellation] {
    return cancellation.cancelled() ? Error::network("cancelled") : last_winhttp_error();
  };
  if (!set_timeouts(request_handle, deadline)) return failed();
  if (!WinHttpSendRequest(request_handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return failed();
  if (!set_timeouts(request_handle, deadline)) return failed();
  if (!WinHttpReceiveResponse(request_handle, nullptr)) return failed();

  HttpAnswer answer;
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!WinHttpQueryHeaders(request_handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX))
    return failed();
  // A redirect WinHTTP would not follow (to another scheme, or past the
  // count) ends here with its 3xx; the caller judges it like any status.
  answer.status = static_cast<long>(status);
  const std::optional<uint64_t> announced = announced_length(request_handle);
  if (request.on_headers) {
    if (auto refused = request.on_headers(answer.status, announced)) return std::move(*refused);
  }
  // Reserve once: the announced length, or 1 MiB, never above the limit.
  answer.body.reserve(static_cast<std::size_t>(std::min(announced.value_or(kDefaultReserve), request.max_body_bytes)));

  std::string chunk(kChunkBytes, '\0');
  while (true) {
    if (cancellation.cancelled()) return Error::network("cancelled");
    if (SteadyClock::now() >= deadline) return winhttp_error(ERROR_WINHTTP_TIMEOUT);
    if (!set_timeouts(request_handle, deadline)) return failed();
    DWORD got = 0;
    if (!WinHttpReadData(request_handle, chunk.data(), kChunkBytes, &got)) return failed();
    if (got == 0) break;
    const uint64_t received = answer.body.size() + got;
    if (received > request.max_body_bytes) {
      return request.on_body_too_large ? request.on_body_too_large(received) : Error::network("answer too large");
    }
    answer.body.append(chunk.data(), got);
    if (request.on_chunk) request.on_chunk(std::string_view(chunk.data(), got), received, announced);
  }
  // A body cut short of its announced length is a broken transfer, as
  // libcurl reports it.
  if (announced && answer.body.size() < *announced)
    return Error::network("transfer closed with " + std::to_string(*announced - answer.body.size()) +
                          " bytes remaining to read");
  return answer;
}

// What a transfer and its caller share: the caller may stop waiting (on
// shut-down) before the transfer ends.
struct SharedTransfer {
  std::mutex mutex;
  std::condition_variable ended;
  bool abandoned = false;
  std::optional<Result<HttpAnswer>> result;
  Cancellation cancellation;
  HttpGet request;
};

}  // namespace

// The transfer runs on a thread of its own. Closing the request handle
// should end a read blocked on a silent server, but not every WinHTTP does
// so (Wine's does not); so on shut-down the caller stops waiting at once and
// the thread, whose callbacks are cut off from then on, ends by itself
// within the time limit.
Result<HttpAnswer> http_get(const HttpGet& request, const Cancellation& cancellation) {
  auto shared = std::make_shared<SharedTransfer>();
  shared->request = request;
  const std::weak_ptr<SharedTransfer> weak = shared;
  const auto guarded = [weak](auto call) {
    // Runs `call` under the lock unless the caller has gone.
    return [weak, call](auto&&... args) {
      auto state = weak.lock();
      std::unique_lock lock(state->mutex);
      return call(state->abandoned, std::forward<decltype(args)>(args)...);
    };
  };
  if (request.on_headers) {
    shared->request.on_headers =
        guarded([on_headers = request.on_headers](bool abandoned, long status, std::optional<uint64_t> length) {
          return abandoned ? std::optional<Error>(Error::network("cancelled")) : on_headers(status, length);
        });
  }
  if (request.on_body_too_large) {
    shared->request.on_body_too_large =
        guarded([too_large = request.on_body_too_large](bool abandoned, uint64_t received) {
          return abandoned ? Error::network("cancelled") : too_large(received);
        });
  }
  if (request.on_chunk) {
    shared->request.on_chunk =
        guarded([on_chunk = request.on_chunk](bool abandoned, std::string_view chunk, uint64_t received,
                                              std::optional<uint64_t> length) {
          if (!abandoned) on_chunk(chunk, received, length);
        });
  }
  std::thread([shared] {
    auto result = transfer(shared->request, shared->cancellation);
    std::lock_guard lock(shared->mutex);
    shared->result = std::move(result);
    shared->ended.notify_all();
  }).detach();

  std::unique_lock lock(shared->mutex);
  while (!shared->result) {
    if (cancellation.cancelled()) {
      shared->abandoned = true;
      shared->cancellation.cancel();
      return Error::network("cancelled");
    }
    shared->ended.wait_for(lock, std::chrono::milliseconds(50));
  }
  return std::move(*shared->result);
}

}  // namespace tessel::updater
