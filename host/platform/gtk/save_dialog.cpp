/*
 * Shows a native save dialog and returns at once; the answer arrives later in the response
 * handler. The caller's callback travels on the heap between the two, and the handler frees both
 * it and the dialog.
 */
#include "host/platform/gtk/save_dialog.h"

#include <memory>

namespace tessel::platform::gtk {
namespace {

// Gives the callback an address that fits through the signal's data pointer.
struct Pending {
  std::function<void(std::optional<std::filesystem::path>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership at once, so the record is freed on every way out.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(file);
      // GTK hands over an allocated string; the path has its own copy.
      g_free(file);
    }
  }
  // Drops the reference held since creation, before the callback runs.
  g_object_unref(dialog);
  pending->done(std::move(chosen));
}

}  // namespace

void show_save_dialog(GtkWindow* parent, const std::string& suggested_name,
                      std::function<void(std::optional<std::filesystem::path>)> done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("导出数据", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Null when the user has no documents folder configured; the chooser then keeps its own starting
  // folder.
  if (const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS))
    gtk_file_chooser_set_current_folder(chooser, documents);
  gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The dialog keeps its own reference until the response drops it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace tessel::platform::gtk
