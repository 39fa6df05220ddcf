#include "host/platform/gtk/deferred_tray.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "host/platform/gtk/status_icon_tray.h"

namespace tessel::platform::gtk {

namespace {

bool png_decodes(const std::string& png, std::string* error) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) {
    *error = "no PNG decoder";
    return false;
  }
  GError* failure = nullptr;
  bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &failure);
  bool closed = gdk_pixbuf_loader_close(loader, written ? &failure : nullptr);
  bool decoded = written && closed && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
  if (!decoded) *error = failure != nullptr ? failure->message : "not a PNG image";
  if (failure != nullptr) g_error_free(failure);
  g_object_unref(loader);
  return decoded;
}

}  // namespace

// Loop thread only, apart from the shared pointer itself.
struct DeferredTray::Inner {
  explicit Inner(EventLoop& event_loop, TraySpec tray_spec) : loop(event_loop), spec(std::move(tray_spec)) {}

  void make() {
    if (timer != 0) g_source_remove(timer);
    timer = 0;
    if (made || removed) return;
    made = true;
    Status status = Status::ok();
    tray = make_status_icon_tray(loop, spec, &status);
    // The image was checked when asked for; this is not expected.
    if (!tray) std::fprintf(stderr, "[platform] the tray icon could not be made: %s\n", status.text().c_str());
  }

  EventLoop& loop;
  TraySpec spec;
  std::unique_ptr<Tray> tray;
  guint timer = 0;
  bool made = false;
  bool removed = false;
};

std::unique_ptr<DeferredTray> DeferredTray::create(EventLoop& loop, TraySpec spec, Status* status) {
  std::string error;
  if (!png_decodes(spec.png_image, &error)) {
    if (status != nullptr) *status = Status::failure("tray image: " + error);
    return nullptr;
  }
  return std::unique_ptr<DeferredTray>(new DeferredTray(std::make_shared<Inner>(loop, std::move(spec))));
}

DeferredTray::DeferredTray(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}

DeferredTray::~DeferredTray() {
  auto inner = inner_;
  inner->loop.run_and_wait([inner] {
    if (inner->timer != 0) g_source_remove(inner->timer);
    inner->timer = 0;
    inner->tray.reset();
  });
}

std::function<void()> DeferredTray::maker(unsigned delay_ms) const {
  return [weak = std::weak_ptr<Inner>(inner_), delay_ms] {
    auto inner = weak.lock();
    if (!inner || inner->made || inner->removed || inner->timer != 0) return;
    // The timer holds the state weakly too: a tray gone meanwhile is not made.
    inner->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, delay_ms,
        [](gpointer data) -> gboolean {
          if (auto alive = static_cast<std::weak_ptr<Inner>*>(data)->lock()) {
            alive->timer = 0;
            alive->make();
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Inner>(inner), [](gpointer data) { delete static_cast<std::weak_ptr<Inner>*>(data); });
  };
}

bool DeferredTray::set_image(const std::string& png_image) {
  bool done = false;
  auto inner = inner_;
  inner->loop.run_and_wait([&] {
    if (inner->tray) {
      done = inner->tray->set_image(png_image);
    } else if (!inner->made && !inner->removed) {
      std::string error;
      if (!png_decodes(png_image, &error)) return;  // keeps the old image, as a made tray does
      inner->spec.png_image = png_image;
      done = true;
    }
  });
  return done;
}

bool DeferredTray::set_checked(const std::string& item_id, bool checked) {
  bool done = false;
  auto inner = inner_;
  inner->loop.run_and_wait([&] {
    if (inner->tray) {
      done = inner->tray->set_checked(item_id, checked);
      return;
    }
    if (inner->made || inner->removed) return;
    for (TrayItem& item : inner->spec.items) {
      if (item.id != item_id || !item.checkable) continue;
      item.checked = checked;
      done = true;
    }
  });
  return done;
}

void DeferredTray::remove() {
  auto inner = inner_;
  inner->loop.run_and_wait([inner] {
    inner->removed = true;
    if (inner->timer != 0) g_source_remove(inner->timer);
    inner->timer = 0;
    if (inner->tray) inner->tray->remove();
  });
}

}  // namespace tessel::platform::gtk
