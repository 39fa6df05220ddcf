/* A GTK module that makes the host's main page say when it reached the
 * moments the start-up benchmark times, without anything for benchmarks in
 * the host or the bundle:
 *
 *   GTK_MODULES=/abs/path/marks.so TESSEL_BENCH_MARKS=/abs/path/marks.js tessel
 *
 * The main view runs marks.js at the start of every document (the script the
 * benchmark's static server gives the other programs too): it logs
 * "[bench] screen <epoch ms>" in the first frame that shows the screen's
 * content, "[bench] landing <epoch ms>" in the first frame that shows a habit
 * card and
 * "[bench] shown <epoch ms>" in the first frame after the page became visible
 * again; the host has WebKit copy console lines to standard output. It also
 * prints "[bench] mapped <epoch ms>" when the main window is mapped, which
 * splits the time to show the window again into the desktop's part (tray
 * click to map) and the web view's (map to the page's next frame).
 *
 * With TESSEL_BENCH_DROP_HIDDEN=1 it tries the one way WebKitGTK offers to
 * give a hidden page's memory back: the main view's web process is ended when
 * the window is unmapped and the page loaded again when it is mapped; the
 * benchmark's --drop-hidden measures what that saves and costs.
 *
 * The benchmark loads it into the floor's window too, so that the GTK
 * programs it compares carry the same instrument.
 *
 * Built by the benchmark with gcc and pkg-config (gtk+-3.0, webkit2gtk-4.1). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static char *marks_script = NULL;
static gboolean drop_hidden = FALSE;

static gboolean on_unmap_event(GtkWidget *window, GdkEvent *event, gpointer view) {
  (void)window;
  (void)event;
  g_object_set_data(G_OBJECT(view), "tessel-bench-dropped", GINT_TO_POINTER(1));
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view));
  return FALSE;
}

static gboolean on_map_event(GtkWidget *window, GdkEvent *event, gpointer view) {
  (void)window;
  (void)event;
  printf("[bench] mapped %" G_GINT64_FORMAT "\n", g_get_real_time() / 1000);
  fflush(stdout);
  if (g_object_get_data(G_OBJECT(view), "tessel-bench-dropped") != NULL) {
    g_object_set_data(G_OBJECT(view), "tessel-bench-dropped", NULL);
    webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
  }
  return FALSE;
}

/* Once per main view, when its first load starts (before the page's
 * document exists): marks.js as a script of every document it loads, at the
 * document's start, like the static server's pages. It runs in a world of
 * its own, where `console` is the engine's and not the page's: the host's
 * bridge sends the page's console lines to the host process, and the first
 * such message makes that process start a JavaScript engine of its own
 * (≈ 25 ms in which it answers none of the page's requests), a cost a real
 * start does not pay before its first frame. */
static void add_marks(WebKitWebView *view) {
  GObject *object = G_OBJECT(view);
  if (g_object_get_data(object, "tessel-bench-marks") != NULL) return;
  const char *uri = webkit_web_view_get_uri(view);
  if (uri == NULL || strstr(uri, "dock.html") != NULL) return;
  g_object_set_data(object, "tessel-bench-marks", GINT_TO_POINTER(1));
  WebKitUserScript *script =
      webkit_user_script_new_for_world(marks_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, "tessel-bench-marks", NULL, NULL);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

/* The window's map and unmap, once the main view sits in its window. */
static gboolean on_load_changed(GSignalInvocationHint *hint, guint count, const GValue *params, gpointer data) {
  (void)hint;
  (void)data;
  if (count < 2) return TRUE;
  WebKitWebView *view = WEBKIT_WEB_VIEW(g_value_get_object(&params[0]));
  if (g_value_get_enum(&params[1]) == WEBKIT_LOAD_STARTED) add_marks(view);
  if (g_value_get_enum(&params[1]) != WEBKIT_LOAD_COMMITTED) return TRUE;
  if (g_object_get_data(G_OBJECT(view), "tessel-bench-marks") == NULL) return TRUE;
  GtkWidget *window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(window) && g_object_get_data(G_OBJECT(window), "tessel-bench-marks") == NULL) {
    g_object_set_data(G_OBJECT(window), "tessel-bench-marks", GINT_TO_POINTER(1));
    g_signal_connect(window, "map-event", G_CALLBACK(on_map_event), view);
    if (drop_hidden) g_signal_connect(window, "unmap-event", G_CALLBACK(on_unmap_event), view);
  }
  return TRUE;
}

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv) {
  (void)argc;
  (void)argv;
  const char *path = g_getenv("TESSEL_BENCH_MARKS");
  if (path == NULL || !g_file_get_contents(path, &marks_script, NULL, NULL)) {
    g_printerr("[bench] TESSEL_BENCH_MARKS names no readable script\n");
    return;
  }
  /* The web processes inherit the environment: keep them out of this. */
  drop_hidden = g_strcmp0(g_getenv("TESSEL_BENCH_DROP_HIDDEN"), "1") == 0;
  g_unsetenv("GTK_MODULES");
  g_unsetenv("TESSEL_BENCH_MARKS");
  g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, on_load_changed, NULL, NULL);
}
