/*
 * Opens libcurl at run time, looks up the functions the updater calls and runs the global
 * initialisation, all inside the initialiser of one function-local static. Callers share that one
 * constant table. A failure is kept just like a success, so later calls report the same problem
 * without trying again.
 */
#include "host/updater/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace tessel::updater {
namespace {

// The soname of the ABI the headers describe.
constexpr const char* kLibraryName = "libcurl.so.4";

struct Loaded {
  CurlLibrary library{};
  std::string problem;  // empty once loaded
};

// `name` from the library into `target`; the first one missing is the problem.
template <typename Function>
void take(void* handle, const char* name, Function& target, std::string& problem) {
  target = reinterpret_cast<Function>(::dlsym(handle, name));
  // A later miss does not overwrite the first message. The target stays null, so the table must
  // not be used once a problem is set.
  if (target == nullptr && problem.empty()) problem = std::string(kLibraryName) + " has no " + name;
}

Loaded load() {
  Loaded loaded;
  // Kept loaded for the process's life: transfers may run until it ends.
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Reading dlerror also clears it, so the message is fetched once and kept.
    const char* message = ::dlerror();
    loaded.problem = message != nullptr ? message : std::string("cannot load ") + kLibraryName;
    return loaded;
  }
  CurlLibrary& l = loaded.library;
  std::string& p = loaded.problem;
  // Stays out of the shared table, because only this function may need it and it runs once.
  decltype(&curl_global_init) global_init = nullptr;
  take(handle, "curl_global_init", global_init, p);
  take(handle, "curl_easy_init", l.easy_init, p);
  take(handle, "curl_easy_setopt", l.easy_setopt, p);
  take(handle, "curl_easy_perform", l.easy_perform, p);
  take(handle, "curl_easy_getinfo", l.easy_getinfo, p);
  take(handle, "curl_easy_cleanup", l.easy_cleanup, p);
  take(handle, "curl_easy_strerror", l.easy_strerror, p);
  take(handle, "curl_slist_append", l.slist_append, p);
  take(handle, "curl_slist_free_all", l.slist_free_all, p);
  take(handle, "curl_url", l.url, p);
  take(handle, "curl_url_set", l.url_set, p);
  take(handle, "curl_url_get", l.url_get, p);
  take(handle, "curl_url_cleanup", l.url_cleanup, p);
  take(handle, "curl_url_strerror", l.url_strerror, p);
  take(handle, "curl_free", l.free, p);
  // Must come before the initialisation, which would otherwise call through a null pointer if its
  // symbol was the missing one.
  if (!p.empty()) return loaded;
  if (CURLcode code = global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
    p = std::string(kLibraryName) + " failed to initialise (code " + std::to_string(code) + ")";
  return loaded;
}

}  // namespace

const CurlLibrary* curl_library(std::string& problem) {
  static const Loaded loaded = load();  // once, thread-safe
  if (!loaded.problem.empty()) {
    problem = loaded.problem;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace tessel::updater
