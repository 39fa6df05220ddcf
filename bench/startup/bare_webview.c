/* The cheapest window the host's web stack can show: one GTK window with one
 * WebKit view, configured like the host's (no GPU compositing and no DMA-BUF
 * renderer, the document-browser cache model, persistent web data in a
 * folder), showing a one-line page. The start-up benchmark runs it as the
 * floor of what any app on GTK 3 + WebKitGTK costs on this machine.
 *
 *   bare_webview DATA_FOLDER [URL]
 *
 * The page logs "[bench] navigation" with its document's start and
 * "[bench] screen" in its first animation frame, which shows its one line,
 * as marks.js does in the other programs' pages; WebKit copies console lines
 * to standard output. Given a URL it shows that page instead (the
 * benchmark's static server, whose pages log the same lines): the app's page
 * in the floor's window, which tells the page's cost from the host's. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><body><p>Tessel</p><script>"
    "console.info(`[bench] navigation ${Math.round(performance.timeOrigin)}`);"
    "requestAnimationFrame(() => console.info(`[bench] screen ${Date.now()}`));"
    "</script></body></html>";

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    g_printerr("usage: bare_webview DATA_FOLDER [URL]\n");
    return 2;
  }
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  gtk_init(&argc, &argv);
  WebKitWebsiteDataManager *data =
      webkit_website_data_manager_new("base-data-directory", argv[1], "base-cache-directory", argv[1], NULL);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  WebKitSettings *settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_window_resize(GTK_WINDOW(window), 323, 574);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  if (argc == 3) {
    /* Laid out 405 CSS pixels wide, as the host lays out its page. */
    webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 323.0 / 405.0);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[2]);
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://127.0.0.1/");
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
