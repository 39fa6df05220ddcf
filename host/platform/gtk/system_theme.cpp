/*
 * Dark is reported when either of two sources asks for it: GTK's settings first, then the GNOME
 * colour-scheme key. On the GTK side, the prefer-dark flag or a theme name with a dark suffix is
 * enough. Values are read again on each call, so a later call can see a changed desktop.
 */
#include "host/platform/gtk/system_theme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>

namespace tessel::platform::gtk {

namespace {

// Compares backwards from the last characters; the size check comes first so a text shorter than
// the suffix is not read past its front.
bool ends_with_ignoring_case(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

bool gtk_settings_prefer_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  bool dark = prefer_dark || (theme_name != nullptr && is_dark_theme_name(theme_name));
  g_free(theme_name);
  return dark;
}

// The GNOME colour-scheme key. Creating GSettings for a schema that is not
// installed aborts the process, so look the schema and key up first.
bool color_scheme_prefers_dark() {
  // The lookup runs once, on the first call. A missing schema or key is remembered as null, and
  // later calls then answer false.
  static GSettings* settings = []() -> GSettings* {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (schema == nullptr) return nullptr;
    bool has_key = g_settings_schema_has_key(schema, "color-scheme");
    g_settings_schema_unref(schema);
    return has_key ? g_settings_new("org.gnome.desktop.interface") : nullptr;
  }();
  if (settings == nullptr) return false;
  gchar* scheme = g_settings_get_string(settings, "color-scheme");
  bool dark = scheme != nullptr && std::string(scheme) == "prefer-dark";
  g_free(scheme);
  return dark;
}

}  // namespace

// "Foo-Dark" matches through its last five characters; "Darkroom" does not.
bool is_dark_theme_name(const std::string& name) {
  return ends_with_ignoring_case(name, "-dark") || ends_with_ignoring_case(name, ":dark");
}

bool desktop_prefers_dark() { return gtk_settings_prefer_dark() || color_scheme_prefers_dark(); }

}  // namespace tessel::platform::gtk
