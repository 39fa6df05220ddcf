// libcurl, loaded on first use instead of linked: linking it loads its TLS,
// LDAP, SSH and RTMP libraries into every start (≈ 15 ms before `main` on a
// 2-core machine), while a start that makes no transfer never needs them.
#pragma once

#include <curl/curl.h>

#include <string>

namespace tessel::updater {

// The functions the HTTP seam calls, taken from the loaded library.
struct CurlLibrary {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_url) url;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_strerror) url_strerror;
  decltype(&curl_free) free;
};

// The library, loaded and initialised once (thread-safe); null with the
// loader's message in `problem` when it cannot be loaded.
const CurlLibrary* curl_library(std::string& problem);

}  // namespace tessel::updater
