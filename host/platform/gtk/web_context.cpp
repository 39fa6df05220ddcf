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
  // One app of local pages: no back-forward page cache or large resource
  // caches to keep around.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  scheme.register_on(context);
  return context;
}

}  // namespace tessel::platform::gtk
