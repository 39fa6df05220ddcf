// The system's save dialog (GtkFileChooserNative: the desktop portal's
// chooser where there is one), without blocking the event loop.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessel::platform::gtk {

// `done` runs once, on the loop, with the chosen path or none (cancelled).
// It asks before replacing an existing file. `parent` may be null.
void show_save_dialog(GtkWindow* parent, const std::string& suggested_name,
                      std::function<void(std::optional<std::filesystem::path>)> done);

}  // namespace tessel::platform::gtk
