#include "host/updater/tests/test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "host/tests/temp_folder.h"
#include "host/updater/archive_names.h"
#include "host/updater/file_system.h"

namespace tessel::updater::testing {

namespace fs = std::filesystem;

TempDir::TempDir() : path_(make_temp_folder("tessel-updater")) {
  if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

namespace {

la_ssize_t append_to_string(archive*, void* user, const void* data, size_t size) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// Entry names are UTF-8 on every platform, as the publisher writes them.
void set_entry_name(archive_entry* entry, const std::string& name) {
#if defined(_WIN32)
  archive_entry_copy_pathname_w(entry, path_from_utf8(name).wstring().c_str());
#else
  archive_entry_set_pathname_utf8(entry, name.c_str());
#endif
}

std::string make_tar(const std::vector<TarEntry>& entries, bool gzip) {
  const ArchiveNameScope names;
  std::string out;
  archive* writer = archive_write_new();
  if (gzip) archive_write_add_filter_gzip(writer);
#if defined(_WIN32)
  // libarchive's pax writer needs each name in the ANSI code page here; the
  // GNU format takes them in UTF-16 and writes them as UTF-8.
  archive_write_set_format_gnutar(writer);
  archive_write_set_options(writer, "hdrcharset=UTF-8");
#else
  archive_write_set_format_pax_restricted(writer);
#endif
  archive_write_set_bytes_in_last_block(writer, 1);
  archive_write_open(writer, &out, nullptr, append_to_string, nullptr);
  for (const TarEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    set_entry_name(entry, e.path);
    archive_entry_set_perm(entry, 0644);
    switch (e.type) {
      case TarEntry::Type::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case TarEntry::Type::directory:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case TarEntry::Type::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.link.c_str());
        break;
      case TarEntry::Type::hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.link.c_str());
        break;
      case TarEntry::Type::fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
      case TarEntry::Type::char_device:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, 0x0103);
        break;
    }
    archive_write_header(writer, entry);
    if (e.type == TarEntry::Type::file && !e.content.empty())
      archive_write_data(writer, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

}  // namespace

std::string make_tar_gz(const std::vector<TarEntry>& entries) { return make_tar(entries, true); }
std::string make_plain_tar(const std::vector<TarEntry>& entries) { return make_tar(entries, false); }

std::string make_bundle_archive(const std::string& marker) {
  return make_tar_gz({TarEntry::dir("./"),
                      TarEntry::file("./index.html", "<!doctype html><title>" + marker + "</title>"),
                      TarEntry::dir("./assets/"), TarEntry::file("./assets/app.js", "console.log('" + marker + "')"),
                      TarEntry::file("./about.html", "about " + marker)});
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

SigningKey SigningKey::generate() {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  SigningKey key;
  crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
  randombytes_buf(key.key_id.data(), key.key_id.size());
  return key;
}

std::string SigningKey::public_base64() const {
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
  raw.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
  return base64(raw);
}

std::string SigningKey::sign(const std::string& data, const std::string& trusted_comment, bool legacy) const {
  std::array<uint8_t, 64> signature{};
  if (legacy) {
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                         secret_key.data());
  } else {
    std::array<uint8_t, 64> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                       nullptr, 0);
    crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key.data());
  }
  std::string line = legacy ? "Ed" : "ED";
  line.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
  line.append(reinterpret_cast<const char*>(signature.data()), signature.size());
  std::string global_message(reinterpret_cast<const char*>(signature.data()), signature.size());
  global_message += trusted_comment;
  std::array<uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const uint8_t*>(global_message.data()),
                       global_message.size(), secret_key.data());
  return "untrusted comment: signature from tessel test key\n" + base64(line) +
         "\ntrusted comment: " + trusted_comment + "\n" +
         base64(std::string(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
  port_ = server_->bind_to_any_port("127.0.0.1");
}

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
LoopbackServer::LoopbackServer(const std::string& cert_file, const std::string& key_file)
    : server_(std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str())), https_(true) {
  port_ = server_->bind_to_any_port("127.0.0.1");
}
#endif

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::stop() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::string LoopbackServer::url(const std::string& path) const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

int closed_port() {
  // Served once, then closed: connections to the port are refused.
  LoopbackServer server;
  server.start();
  const int port = server.port();
  server.stop();
  return port;
}

bool RecordingClock::wait(std::chrono::milliseconds duration, const Cancellation& cancellation) {
  std::lock_guard lock(mutex_);
  waits_.push_back(duration);
  return !cancellation.cancelled();
}

std::vector<std::chrono::milliseconds> RecordingClock::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

EmitEvent EventLog::emitter() {
  return [this](const std::string& name, const std::string& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({name, nlohmann::json::parse(payload)});
  };
}

std::vector<EmittedEvent> EventLog::all() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> EventLog::lifecycle_names() const {
  std::vector<std::string> names;
  for (const auto& payload : lifecycle()) names.push_back(payload["event"]);
  return names;
}

std::vector<nlohmann::json> EventLog::lifecycle() const {
  std::vector<nlohmann::json> out;
  for (const auto& event : all())
    if (event.name == kLifecycleEvent) out.push_back(event.payload);
  return out;
}

std::vector<nlohmann::json> EventLog::progress() const {
  std::vector<nlohmann::json> out;
  for (const auto& event : all())
    if (event.name == kProgressEvent) out.push_back(event.payload);
  return out;
}

void EventLog::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace tessel::updater::testing
