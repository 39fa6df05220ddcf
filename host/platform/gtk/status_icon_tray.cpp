#include "host/platform/gtk/status_icon_tray.h"

// GtkStatusIcon is deprecated in GTK 3 yet is the one X11 tray API that
// reports which button was clicked; keep its warnings to this file.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#undef Status  // Xlib's macro, not the platform's Status

#include <string>
#include <vector>

namespace tessel::platform::gtk {

namespace {

GdkPixbuf* decode_png(const std::string& png, std::string* error) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) {
    *error = "no PNG decoder";
    return nullptr;
  }
  GError* failure = nullptr;
  bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &failure);
  bool closed = gdk_pixbuf_loader_close(loader, written ? &failure : nullptr);
  GdkPixbuf* pixbuf = nullptr;
  if (written && closed) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  }
  if (pixbuf == nullptr) *error = failure != nullptr ? failure->message : "not a PNG image";
  if (failure != nullptr) g_error_free(failure);
  g_object_unref(loader);
  return pixbuf;
}

// Tray hosts read an icon's window class when it docks. GTK's way to set it,
// gtk_status_icon_set_name(), re-creates the icon's window when the icon is
// already shown (it is from its creation on), and GTK then charges a resize
// still pending on the old window to the new one: GDK reports
// "gdk_window_thaw_toplevel_updates: assertion ... failed" when the tray host
// maps it. The class is set on the existing window instead.
void set_window_class(GtkStatusIcon* icon, const std::string& name) {
  GdkDisplay* display = gdk_display_get_default();
  const guint32 window = gtk_status_icon_get_x11_window_id(icon);
  if (!GDK_IS_X11_DISPLAY(display) || window == 0) return;
  std::string instance = name;
  std::string klass = name;
  XClassHint hint{instance.data(), klass.data()};
  XSetClassHint(GDK_DISPLAY_XDISPLAY(display), window, &hint);
}

class StatusIconTray final : public Tray {
 public:
  StatusIconTray(EventLoop& loop, StartupGate& startup, TraySpec spec)
      : loop_(loop), startup_(startup), spec_(std::move(spec)) {}
  ~StatusIconTray() override { remove(); }

  // The image and the menu now; the icon itself (its window, docking in the
  // tray host: the costly part) once the start-up gate opens.
  bool build(Status* status) {
    std::string error;
    image_ = decode_png(spec_.png_image, &error);
    if (image_ == nullptr) {
      if (status != nullptr) *status = Status::failure("tray image: " + error);
      return false;
    }
    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    items_.reserve(spec_.items.size());  // the handlers keep item addresses
    for (const TrayItem& item : spec_.items) add_item(item);
    icon_ticket_ = startup_.defer([this] {
      icon_ticket_ = 0;
      show_icon();
    });
    return true;
  }

  bool set_image(const std::string& png_image) override {
    bool done = false;
    loop_.run_and_wait([&] {
      if (menu_ == nullptr) return;  // removed
      std::string error;
      GdkPixbuf* image = decode_png(png_image, &error);
      if (image == nullptr) return;  // keeps the old image
      if (icon_ != nullptr) {
        gtk_status_icon_set_from_pixbuf(icon_, image);
        g_object_unref(image);
      } else {
        if (image_ != nullptr) g_object_unref(image_);
        image_ = image;  // for the icon still to come
      }
      done = true;
    });
    return done;
  }

  bool set_checked(const std::string& item_id, bool checked) override {
    bool done = false;
    loop_.run_and_wait([&] {
      for (Item& item : items_) {
        if (item.id != item_id || !GTK_IS_CHECK_MENU_ITEM(item.widget)) continue;
        // Setting the mark from code must not look like a click.
        g_signal_handler_block(item.widget, item.activate_handler);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item.widget), checked);
        g_signal_handler_unblock(item.widget, item.activate_handler);
        done = true;
      }
    });
    return done;
  }

  void remove() override {
    loop_.run_and_wait([this] {
      if (icon_ticket_ != 0) startup_.cancel(icon_ticket_);
      icon_ticket_ = 0;
      if (image_ != nullptr) g_object_unref(image_);
      image_ = nullptr;
      if (icon_ != nullptr) {
        g_signal_handlers_disconnect_by_data(icon_, this);
        gtk_status_icon_set_visible(icon_, FALSE);
        g_object_unref(icon_);
        icon_ = nullptr;
      }
      if (menu_ != nullptr) {
        for (Item& item : items_) g_signal_handler_disconnect(item.widget, item.activate_handler);
        items_.clear();
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
        menu_ = nullptr;
      }
    });
  }

 private:
  struct Item {
    std::string id;
    GtkWidget* widget;
    gulong activate_handler;
    StatusIconTray* tray;
  };

  void show_icon() {
    icon_ = gtk_status_icon_new_from_pixbuf(image_);
    g_object_unref(image_);
    image_ = nullptr;
    set_window_class(icon_, spec_.id);
    gtk_status_icon_set_title(icon_, spec_.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(icon_, spec_.tooltip.c_str());
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button_release), this);
    gtk_status_icon_set_visible(icon_, TRUE);
  }

  void add_item(const TrayItem& spec) {
    GtkWidget* widget = spec.checkable ? gtk_check_menu_item_new_with_label(spec.text.c_str())
                                       : gtk_menu_item_new_with_label(spec.text.c_str());
    if (spec.checkable) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), spec.checked);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    gtk_widget_show(widget);
    items_.push_back(Item{spec.id, widget, 0, this});
    Item& item = items_.back();
    item.activate_handler = g_signal_connect(widget, "activate", G_CALLBACK(on_item), &item);
  }

  static void on_item(GtkMenuItem*, gpointer data) {
    auto* item = static_cast<Item*>(data);
    if (auto on_menu = item->tray->spec_.on_menu) on_menu(item->id);
  }

  static gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<StatusIconTray*>(self);
    if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_2BUTTON_PRESS) {
      if (auto on_activate = tray->spec_.on_activate) on_activate();
      return TRUE;
    }
    if (event->button == GDK_BUTTON_SECONDARY && event->type == GDK_BUTTON_PRESS) {
      gtk_menu_popup_at_pointer(GTK_MENU(tray->menu_), reinterpret_cast<GdkEvent*>(event));
      return TRUE;
    }
    return FALSE;
  }

  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<StatusIconTray*>(self);
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    if (auto on_activate = tray->spec_.on_activate) on_activate();
    return TRUE;
  }

  EventLoop& loop_;
  StartupGate& startup_;
  TraySpec spec_;
  GdkPixbuf* image_ = nullptr;  // until the icon is made
  StartupGate::Ticket icon_ticket_ = 0;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::vector<Item> items_;
};

}  // namespace

std::unique_ptr<Tray> make_status_icon_tray(EventLoop& loop, StartupGate& startup, TraySpec spec, Status* status) {
  auto tray = std::make_unique<StatusIconTray>(loop, startup, std::move(spec));
  if (!tray->build(status)) return nullptr;
  return tray;
}

}  // namespace tessel::platform::gtk
