// The backend's own request and answer types. Modules see only these; the
// HTTP library stays inside the server (http_engine.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::backend {

struct CaseInsensitiveLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};

// Header names compare without case, as HTTP wants.
using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;
// Query parameters, percent-decoded.
using Params = std::multimap<std::string, std::string>;

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // percent-decoded, without the query
  Headers headers;
  Params params;
  std::string body;
  // Groups of the route's pattern; [0] is the whole path.
  std::vector<std::string> matches;
  std::string remote_addr;
  int remote_port = 0;
  std::string local_addr;
  int local_port = 0;

  bool has_header(std::string_view name) const;
  // The first value of the header, or "" when absent.
  std::string get_header_value(std::string_view name) const;
  bool has_param(std::string_view name) const;
  std::string get_param_value(std::string_view name) const;
};

// A file answered from disk in pieces, never read into memory whole. The
// server honours one Range on it.
class FileBody {
 public:
  // Opens `path`; nullptr when it cannot be opened or is not a regular file.
  static std::shared_ptr<FileBody> open(const std::string& path);
  ~FileBody();
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;

  std::uint64_t size() const { return size_; }
  // Reads up to `length` bytes at `offset`; fewer only at the end or on a
  // read error (then 0).
  std::size_t read(std::uint64_t offset, char* out, std::size_t length) const;

 private:
  FileBody(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

// What an endless answer (a sync stream) gives next.
struct StreamStep {
  enum class Kind { data, wait, end };
  Kind kind = Kind::end;
  std::string data;                   // for data
  std::chrono::milliseconds wait{0};  // for wait: longest wait before asking again

  static StreamStep send(std::string text) { return {Kind::data, std::move(text), {}}; }
  static StreamStep pause(std::chrono::milliseconds longest) { return {Kind::wait, {}, longest}; }
  static StreamStep finish() { return {}; }
};

// An answer produced piece by piece and sent chunked. next() runs on a
// connection-serving thread and must not block; to wait it answers pause(),
// and the server asks again after that time or as soon as wake() is called
// (from any thread).
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  virtual StreamStep next() = 0;
  // Called once before the first next(): what to call to be asked again
  // early. The source drops it in its destructor.
  virtual void set_waker(std::function<void()> wake) = 0;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  std::shared_ptr<FileBody> file;        // instead of body
  std::shared_ptr<StreamSource> stream;  // instead of body
  // Streams of the same owner (a user) are counted against the per-owner
  // limit; the oldest is closed beyond it.
  std::string stream_owner;

  bool has_header(std::string_view name) const { return headers.contains(name); }
  void set_header(std::string_view name, std::string_view value);
  void set_content(std::string content, std::string_view content_type);
  void set_file(std::shared_ptr<FileBody> body, std::string_view content_type);
  void set_stream(std::shared_ptr<StreamSource> source, std::string_view content_type, std::string owner);
};

// Percent-decodes a URL path or query part; '+' becomes a space only in a
// query. Invalid escapes stay as they are.
std::string decode_url(std::string_view text, bool is_query);

// Splits "a=1&b=2" into decoded pairs.
Params parse_query(std::string_view query);

}  // namespace tessel::backend
