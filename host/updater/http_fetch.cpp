/*
 * Performs a blocking GET with libcurl and takes URLs apart with libcurl's parser, both through
 * the table that curl_library loads. While a transfer runs, curl calls back for header lines, body
 * data and progress, and these callbacks share one Transfer that lives in http_get. The final
 * answer's headers are judged before its body is stored, and the body is collected up to the
 * request's limit. A callback stops the transfer by its return value; the header and body
 * callbacks leave their reason in `failure`, which takes precedence over curl's own code.
 */
#include "host/updater/http_fetch.h"

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "host/updater/curl_library.h"

namespace tessel::updater {
namespace {

// The deleters carry the table, because the cleanup functions are known only once the library is
// loaded.
struct CurlCloser {
  const CurlLibrary* curl;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
struct HeaderListCloser {
  const CurlLibrary* curl;
  void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};
struct UrlCloser {
  const CurlLibrary* curl;
  void operator()(CURLU* url) const { curl->url_cleanup(url); }
};

// A parsed URL, or the reason there is none.
struct ParsedUrl {
  const CurlLibrary* curl = nullptr;
  // The null table does no harm here: unique_ptr does not call its deleter for a null pointer.
  std::unique_ptr<CURLU, UrlCloser> url{nullptr, UrlCloser{nullptr}};
  std::string problem;
};

ParsedUrl parse_url(const std::string& text) {
  ParsedUrl parsed;
  parsed.curl = curl_library(parsed.problem);
  if (parsed.curl == nullptr) return parsed;
  parsed.url = std::unique_ptr<CURLU, UrlCloser>(parsed.curl->url(), UrlCloser{parsed.curl});
  if (!parsed.url) {
    parsed.problem = "out of memory";
  } else if (CURLUcode code = parsed.curl->url_set(parsed.url.get(), CURLUPART_URL, text.c_str(), 0);
             code != CURLUE_OK) {
    parsed.problem = parsed.curl->url_strerror(code);
    // Callers test `url` for null and then read `problem`, so a handle that holds no valid URL
    // must not remain.
    parsed.url.reset();
  }
  return parsed;
}

// The whole URL, or the parser's message in `error`.
std::optional<std::string> url_text(const ParsedUrl& parsed, std::string& error) {
  char* text = nullptr;
  if (CURLUcode code = parsed.curl->url_get(parsed.url.get(), CURLUPART_URL, &text, 0); code != CURLUE_OK) {
    error = parsed.curl->url_strerror(code);
    return std::nullopt;
  }
  // curl allocated the text, so it is copied and then released with curl's own free function.
  std::string whole(text);
  parsed.curl->free(text);
  return whole;
}

constexpr uint64_t kDefaultReserve = 1024 * 1024;

// The state of one http_get call, handed to the callbacks as their user pointer. The raw pointers
// are borrowed and must stay valid until the transfer ends.
struct Transfer {
  const CurlLibrary* curl = nullptr;
  const HttpGet* request = nullptr;
  const Cancellation* cancellation = nullptr;
  CURL* handle = nullptr;
  HttpAnswer answer;
  std::optional<uint64_t> announced;
  bool headers_done = false;      // the final answer's headers were judged
  bool redirect_pending = false;  // the answer being read has a Location
  std::optional<Error> failure;
};

// `prefix` must be in lower case, because only the data is lowered before comparing.
bool starts_with_ignoring_case(const char* data, std::size_t size, std::string_view prefix) {
  if (size < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(data[i])) != prefix[i]) return false;
  return true;
}

// A large body is filled in one sweep; in 2 MiB pages that is a few dozen
// page faults instead of one per 4 KiB, which shows in a 50 MB download.
void advise_huge_pages(std::string& body) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = 2 * 1024 * 1024;
  const auto begin = reinterpret_cast<uintptr_t>(body.data());
  // The range is rounded inwards, so the advice stays within the buffer. A buffer from 3 MiB to 53
  // MiB gives 4 to 52 MiB; one of 1 MiB holds no full huge page, and nothing is advised.
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + body.capacity()) & ~(kHugePage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)body;
#endif
}

// Judges the final answer once its headers are in; a redirect or an interim
// answer is passed over.
bool judge_headers(Transfer& transfer) {
  long status = 0;
  transfer.curl->easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  // A 302 with a Location is passed over and `headers_done` stays false for the answer that
  // follows. A 304 without one is final and gets judged.
  if (status < 200 || (status >= 300 && status < 400 && transfer.redirect_pending)) return true;
  transfer.headers_done = true;
  transfer.answer.status = status;
  curl_off_t length = -1;
  transfer.curl->easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // curl reports -1 when the server announced no length; `announced` then stays empty.
  if (length >= 0) transfer.announced = static_cast<uint64_t>(length);
  if (transfer.request->on_headers) {
    // The caller can refuse the answer here, before memory is reserved for its body.
    if (auto error = transfer.request->on_headers(status, transfer.announced)) {
      transfer.failure = std::move(*error);
      return false;
    }
  }
  // Reserve once: the announced length, or 1 MiB, never above the limit.
  const uint64_t wanted = transfer.announced.value_or(kDefaultReserve);
  transfer.answer.body.reserve(static_cast<std::size_t>(std::min(wanted, transfer.request->max_body_bytes)));
  // Has to follow the reserve, because the advice applies to the buffer's present address.
  advise_huge_pages(transfer.answer.body);
  return true;
}

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (starts_with_ignoring_case(data, length, "http/")) {
    // A status line begins a new answer, so the Location of the previous one is forgotten. In a
    // redirect, "302, Location, blank line" is passed over, and "200, blank line" is then judged
    // as final.
    transfer.redirect_pending = false;
  } else if (starts_with_ignoring_case(data, length, "location:")) {
    transfer.redirect_pending = true;
  } else if ((length == 2 && data[0] == '\r') || (length == 1 && data[0] == '\n')) {
    // Returning less than the line's length makes curl end the transfer.
    if (!judge_headers(transfer)) return 0;
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Judges the headers now if the blank line after them was not recognised, so that the status and
  // the announced length are known before data is stored.
  if (!transfer.headers_done && !judge_headers(transfer)) return 0;
  const uint64_t received = transfer.answer.body.size() + length;
  // Tested before appending, so the stored body cannot exceed the limit. With a limit of 100 and
  // 90 bytes stored, 10 more pass, while 11 give 101 and end the transfer.
  if (received > transfer.request->max_body_bytes) {
    transfer.failure = transfer.request->on_body_too_large ? transfer.request->on_body_too_large(received)
                                                           : Error::network("answer too large");
    return 0;
  }
  transfer.answer.body.append(data, length);
  if (transfer.request->on_chunk)
    transfer.request->on_chunk(std::string_view(data, length), received, transfer.announced);
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero result makes curl stop with CURLE_ABORTED_BY_CALLBACK, which http_get reports as
  // "cancelled".
  return static_cast<Transfer*>(user)->cancellation->cancelled() ? 1 : 0;
}

}  // namespace

std::optional<std::string> resolve_url(const std::string& base, const std::string& reference, std::string& error) {
  ParsedUrl parsed = parse_url(base);
  if (!parsed.url) {
    error = parsed.problem;
    return std::nullopt;
  }
  if (CURLUcode code = parsed.curl->url_set(parsed.url.get(), CURLUPART_URL, reference.c_str(), 0); code != CURLUE_OK) {
    error = parsed.curl->url_strerror(code);
    return std::nullopt;
  }
  return url_text(parsed, error);
}

std::optional<std::string> url_problem(const std::string& url) {
  ParsedUrl parsed = parse_url(url);
  if (!parsed.url) return parsed.problem;
  char* scheme = nullptr;
  if (parsed.curl->url_get(parsed.url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return "URL without a scheme";
  const std::string name(scheme);
  parsed.curl->free(scheme);
  if (name != "http" && name != "https") return "unsupported URL scheme \"" + name + "\"";
  return std::nullopt;
}

// Gives the path without its query and still percent-encoded. An empty result means the URL did
// not parse, since curl reports "/" for a URL that has no path.
std::string url_path(const std::string& url) {
  ParsedUrl parsed = parse_url(url);
  if (!parsed.url) return {};
  char* path = nullptr;
  if (parsed.curl->url_get(parsed.url.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK) return {};
  std::string text(path);
  parsed.curl->free(path);
  return text;
}

std::optional<std::string> append_query_parameter(const std::string& url, const std::string& name,
                                                  const std::string& value, std::string& error) {
  ParsedUrl parsed = parse_url(url);
  if (!parsed.url) {
    error = parsed.problem;
    return std::nullopt;
  }
  // curl leaves the first "=" as it is, encodes the rest and adds "&" where a query exists: "?a=1"
  // with channel "b c" becomes "?a=1&channel=b+c". `name` must therefore not contain "=".
  const std::string pair = name + "=" + value;
  if (CURLUcode code =
          parsed.curl->url_set(parsed.url.get(), CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY | CURLU_URLENCODE);
      code != CURLUE_OK) {
    error = parsed.curl->url_strerror(code);
    return std::nullopt;
  }
  return url_text(parsed, error);
}

Result<HttpAnswer> http_get(const HttpGet& request, const Cancellation& cancellation) {
  std::string problem;
  const CurlLibrary* curl = curl_library(problem);
  if (curl == nullptr) return Error::network("no HTTP client: " + problem);
  std::unique_ptr<CURL, CurlCloser> handle(curl->easy_init(), CurlCloser{curl});
  if (!handle) return Error::network("cannot create an HTTP client");
  Transfer transfer;
  transfer.curl = curl;
  transfer.request = &request;
  transfer.cancellation = &cancellation;
  transfer.handle = handle.get();

  // curl keeps only a pointer to the list, so it has to live until the transfer is over.
  std::unique_ptr<curl_slist, HeaderListCloser> headers(nullptr, HeaderListCloser{curl});
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    curl_slist* extended = curl->slist_append(headers.get(), line.c_str());
    if (!extended) return Error::network("out of memory");
    (void)headers.release();
    // Appending to a non-empty list returns the same head. Without the release before it, this
    // reset would free the very list it is about to own.
    headers.reset(extended);
  }

  // Applied to redirects as well, so an https-only request cannot be led on to plain http.
  const char* protocols = request.https_only ? "https" : "http,https";
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = handle.get();
  curl->easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl->easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for its timeouts, which do not suit a process with several
  // threads.
  curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Limits the whole transfer including redirects, not a single read; curl takes 0 as no limit.
  curl->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl->easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl->easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line);
  curl->easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl->easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl->easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  // curl calls the progress function only with this set to 0, and without that a cancellation
  // would go unnoticed during the transfer.
  curl->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  if (!request.ca_file.empty()) curl->easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str());

  const CURLcode code = curl->easy_perform(h);
  // Looked at first, because after a callback has stopped the transfer curl's code only says that
  // a write failed.
  if (transfer.failure) return std::move(*transfer.failure);
  if (code == CURLE_ABORTED_BY_CALLBACK) return Error::network("cancelled");
  if (code != CURLE_OK) {
    std::string cause = curl->easy_strerror(code);
    if (error_text[0] != '\0') cause += std::string(": ") + error_text;
    return Error::network(cause);
  }
  if (!transfer.headers_done) {
    // The blank line after the headers was not seen as such (HTTP/2 framing):
    // judge the answer that curl ended with.
    transfer.redirect_pending = false;
    // judge_headers returns false only after setting `failure`, so there is a value to take.
    if (!judge_headers(transfer)) return std::move(*transfer.failure);
  }
  // An error status such as 404 arrives here too, as an ordinary answer, unless `on_headers`
  // refused it.
  return std::move(transfer.answer);
}

}  // namespace tessel::updater
