/*
 * Checks a link, then hands it to the desktop's default handler, or to xdg-open if that fails.
 */
#include "host/platform/gtk/external_links.h"

#include <gio/gio.h>

#include <algorithm>

#include "host/platform/gtk/app_origin.h"

namespace tessel::platform::gtk {

bool open_external_link(const std::string& url) {
  // The unsigned cast keeps UTF-8 bytes from 0x80 up from counting as negative and so as control
  // characters.
  bool printable =
      std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (!printable || !is_external_link(url)) return false;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr)) return true;
  // No registered handler (no desktop session): ask xdg-open directly.
  const gchar* argv[] = {"xdg-open", url.c_str(), nullptr};
  // True here means only that xdg-open was started, not that the link opened.
  return g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                       nullptr);
}

}  // namespace tessel::platform::gtk
