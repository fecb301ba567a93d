// The floor for the island's benchmarks: a bare WebKitGTK window showing a page from a custom
// scheme, with a script message handler that answers at once. --automation lets
// WebKitWebDriver drive it, like the island.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

// A dark pill on a transparent page, like the idle island, so that its first frame can be told
// the same way.
static const char kPage[] =
    "<!doctype html><html><head><title>bare</title></head>"
    "<body style='background:transparent;margin:0'><div style='margin:8px auto 0;width:124px;"
    "height:26px;border-radius:13px;background:#111'></div></body></html>";

// The flag ends up in three places: the context, the view's construction and the two signal
// handlers. All three are needed before a driver can take over the window this program opens
// itself.
int main(int argc, char** argv) {
  bool automation = false;
  // The arguments are read before gtk_init, which may take out the ones it knows and change argc.
  for (int i = 1; i < argc; ++i) automation |= std::strcmp(argv[i], "--automation") == 0;
  // This has to come before gtk_init opens the display. X11 is tried first, and the star lets any
  // other backend follow.
  gdk_set_allowed_backends("x11,*");
  gtk_init(&argc, &argv);

  WebKitWebContext* ctx = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(
      ctx, "bare",
      [](WebKitURISchemeRequest* req, gpointer) {
        // The size less one leaves out the string's closing zero byte. The stream points at kPage
        // without copying it, and as kPage is static no destroy function is needed.
        GInputStream* s = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
        webkit_uri_scheme_request_finish(req, s, sizeof kPage - 1, "text/html");
        g_object_unref(s);
      },
      nullptr, nullptr);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "ipc", nullptr);
  // The detail after the colons must match the name registered above, or the handler never runs.
  g_signal_connect(ucm, "script-message-with-reply-received::ipc",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* msg,
                                  WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                     JSCValue* v = jsc_value_new_null(jsc_value_get_context(msg));
                     webkit_script_message_reply_return_value(reply, v);
                     g_object_unref(v);
                     // TRUE tells WebKit that the message has been handled here.
                     return TRUE;
                   }),
                   nullptr);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(win), 180, 74);
  // Without an RGBA visual the window keeps its default one. The visual must be set before the
  // window is realized, so before gtk_widget_show_all.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win))) {
    gtk_widget_set_visual(win, rgba);
  }
  gtk_widget_set_app_paintable(win, TRUE);
  if (automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
  }
  // These properties can only be set at construction, hence g_object_new.
  WebKitWebView* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager",
                                   ucm, "is-controlled-by-automation", automation, nullptr));
  GdkRGBA clear = {0, 0, 0, 0};
  // With alpha 0 the view paints no backdrop of its own behind the transparent page.
  webkit_web_view_set_background_color(view, &clear);
  if (automation) {
    g_signal_connect(ctx, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, gpointer view) {
                       // The driver's session asks for a view, and it is handed the existing one,
                       // passed as user data through both handlers.
                       g_signal_connect(s, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer v) {
                                          return WEBKIT_WEB_VIEW(v);
                                        }),
                                        view);
                     }),
                     view);
    g_signal_connect(view, "close", G_CALLBACK(gtk_main_quit), nullptr);
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  gtk_widget_show_all(win);
  webkit_web_view_load_uri(view, "bare://app/index.html");
  gtk_main();
  return 0;
}
