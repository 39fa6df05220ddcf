#include "host/platform/gtk/web_context.h"

#include <cstdio>

#include "host/platform/gtk/xdg_dirs.h"

namespace tessel::platform::gtk {

WebKitWebContext* make_app_web_context(const std::string& app_id, AppScheme& scheme) {
  auto data = app_folder(data_home(), app_id);
  auto cache = app_folder(cache_home(), app_id);
  WebKitWebsiteDataManager* manager = nullptr;
  if (data && cache) {
    manager = webkit_website_data_manager_new("base-data-directory", data->c_str(), "base-cache-directory",
                                              cache->c_str(), nullptr);
  } else {
    // Without a home folder nothing can persist; still show the app.
    std::fprintf(stderr, "[platform] no data folder: web data will not be kept\n");
    manager = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Not the document-viewer model: it keeps no memory cache, so the page
  // fetched its scripts and style sheet two or three times at start-up
  // (preload, parser, module graph) and the dock page fetched the shared
  // modules once more. Measured here: one fetch each with this model, and
  // no change in memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  scheme.register_on(context);
  return context;
}

}  // namespace tessel::platform::gtk
