/* A GTK module that lets the desktop suites drive the real host's main page,
 * without anything for tests in the host or the bundle:
 *
 *   GTK_MODULES=/abs/path/pageDriver.so TESSEL_TEST_DRIVER=/path/to/fifo tessel
 *
 * Before every page load of the main view it adds a document-start script
 * setting `window.__tesselTestHooks = true`, which makes the app expose its
 * local database as `window.__tesselTestDb()`. Each line written to the FIFO
 * is "<id> <function body>": the body runs in the main page as an async
 * function and the answer goes to standard output as
 * "[driver] <id> ok <JSON>" or "[driver] <id> error <message>". The line
 * "<id> reload" reloads the page.
 *
 * Built by the suite with gcc and pkg-config (gtk+-3.0, webkit2gtk-4.1). */
#include <fcntl.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static WebKitWebView *main_view = NULL;

static gboolean is_main_view(WebKitWebView *view) {
  const char *uri = webkit_web_view_get_uri(view);
  return uri != NULL && strstr(uri, "dock.html") == NULL;
}

static void answer(const char *id, const char *kind, const char *text) {
  /* One line per answer, never split by the newlines of a message. */
  GString *line = g_string_new(NULL);
  g_string_printf(line, "[driver] %s %s ", id, kind);
  for (const char *c = text; *c; ++c) g_string_append_c(line, *c == '\n' ? ' ' : *c);
  printf("%s\n", line->str);
  fflush(stdout);
  g_string_free(line, TRUE);
}

static void on_called(GObject *source, GAsyncResult *result, gpointer data) {
  char *id = data;
  GError *error = NULL;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == NULL) {
    answer(id, "error", error ? error->message : "unknown failure");
    g_clear_error(&error);
  } else {
    char *json = jsc_value_is_undefined(value) ? g_strdup("null") : jsc_value_to_json(value, 0);
    answer(id, "ok", json ? json : "null");
    g_free(json);
    g_object_unref(value);
  }
  g_free(id);
}

static void run_command(char *line) {
  char *space = strchr(line, ' ');
  if (space == NULL) return;
  *space = '\0';
  const char *id = line;
  const char *body = space + 1;
  if (main_view == NULL) {
    answer(id, "error", "no main view yet");
  } else if (strcmp(body, "reload") == 0) {
    webkit_web_view_reload(main_view);
    answer(id, "ok", "null");
  } else {
    webkit_web_view_call_async_javascript_function(main_view, body, -1, NULL, NULL, NULL, NULL, on_called,
                                                   g_strdup(id));
  }
}

static gboolean on_fifo(GIOChannel *channel, GIOCondition condition, gpointer data) {
  (void)condition;
  (void)data;
  char *line = NULL;
  gsize terminator = 0;
  while (g_io_channel_read_line(channel, &line, NULL, &terminator, NULL) == G_IO_STATUS_NORMAL && line) {
    line[terminator] = '\0';
    run_command(line);
    g_free(line);
    line = NULL;
  }
  return G_SOURCE_CONTINUE;
}

static gboolean on_load_changed(GSignalInvocationHint *hint, guint count, const GValue *params, gpointer data) {
  (void)hint;
  (void)data;
  if (count < 2) return TRUE;
  WebKitWebView *view = WEBKIT_WEB_VIEW(g_value_get_object(&params[0]));
  if (g_value_get_enum(&params[1]) != WEBKIT_LOAD_STARTED || !is_main_view(view)) return TRUE;
  main_view = view;
  if (g_object_get_data(G_OBJECT(view), "tessel-test-hooks") == NULL) {
    WebKitUserScript *script =
        webkit_user_script_new("window.__tesselTestHooks = true;", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    webkit_user_script_unref(script);
    g_object_set_data(G_OBJECT(view), "tessel-test-hooks", GINT_TO_POINTER(1));
  }
  return TRUE;
}

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv) {
  (void)argc;
  (void)argv;
  char *fifo = g_strdup(g_getenv("TESSEL_TEST_DRIVER"));
  /* The web processes inherit the environment: keep them out of this. */
  g_unsetenv("GTK_MODULES");
  g_unsetenv("TESSEL_TEST_DRIVER");
  if (fifo == NULL) return;
  /* The class must exist before its signal can be looked up. */
  g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, on_load_changed, NULL, NULL);
  /* Read-write, so the channel never sees end-of-file between writers. */
  int fd = open(fifo, O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    fprintf(stderr, "[driver] cannot open %s\n", fifo);
    g_free(fifo);
    return;
  }
  g_free(fifo);
  GIOChannel *channel = g_io_channel_unix_new(fd);
  g_io_channel_set_close_on_unref(channel, TRUE);
  g_io_add_watch(channel, G_IO_IN, on_fifo, NULL);
}
