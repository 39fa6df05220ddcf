/*
 * Answers the page's script dialogs with GTK message dialogs. The signal handler builds the
 * dialog, keeps a reference to WebKit's dialog object and returns without waiting, so the event
 * loop goes on. The response handler later writes the answer into that object, closes it and frees
 * everything the first handler made.
 */
#include "host/platform/gtk/script_dialogs.h"

namespace tessel::platform::gtk {

namespace {

// Lives from the showing of a dialog to its response, where it is deleted.
struct OpenDialog {
  WebKitScriptDialog* script;
  GtkWidget* entry;  // prompts only
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  // Any other response, such as closing the window or pressing Escape, counts as a refusal.
  const bool confirmed = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(open->script)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open->script, confirmed);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Cancelling a prompt answers null: leave the text unset.
      if (confirmed) webkit_script_dialog_prompt_set_text(open->script, gtk_entry_get_text(GTK_ENTRY(open->entry)));
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT: break;
  }
  // The answer must be set before this call, since it lets the page continue. The reference taken
  // in on_script_dialog is dropped only afterwards.
  webkit_script_dialog_close(open->script);
  webkit_script_dialog_unref(open->script);
  delete open;
  // Comes last: the prompt's entry is a child of this dialog, and its text is read above.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* script, gpointer data) {
  auto* parent = static_cast<GtkWindow*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  // The page's text is passed as an argument to "%s", so percent signs in it are shown and not
  // read as formatting.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                             GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(script));
  gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(parent));
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) gtk_dialog_add_button(GTK_DIALOG(dialog), kDialogCancel, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), kDialogConfirm, GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  // The extra reference keeps WebKit's object alive after this handler returns.
  auto* open = new OpenDialog{webkit_script_dialog_ref(script), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(open->entry), webkit_script_dialog_prompt_get_default_text(script));
    // Enter in the text field triggers the default response, which is OK.
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_container_add(GTK_CONTAINER(area), open->entry);
    gtk_widget_show(open->entry);
  }
  // Answered later: the page waits until webkit_script_dialog_close.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
  gtk_widget_show(dialog);
  // TRUE suppresses WebKit's own dialog.
  return TRUE;
}

}  // namespace

// The parent is passed as a plain pointer without a reference, so it must exist for as long as the
// view can raise dialogs.
void attach_script_dialogs(WebKitWebView* view, GtkWindow* parent) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), parent);
}

}  // namespace tessel::platform::gtk
