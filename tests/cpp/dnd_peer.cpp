// A small window standing in for a file manager in drag-and-drop tests:
//   dnd_peer target X Y ACTION   takes dropped files, choosing ACTION (copy, move or link), and
//                                prints "ACTION URI..." for each drop
//   dnd_peer source X Y URI...   lets these files be dragged out of it (copy)
// Either prints "ready" once its window is shown.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Set by main before the main loop starts, then only read by the handlers. An ACTION other than
// move or link leaves it at copy.
GdkDragAction wanted = GDK_ACTION_COPY;
// Borrowed pointers into argv, closed by a null entry that main adds.
std::vector<gchar*> uris;

// With no GtkDestDefaults, GTK answers nothing by itself. The three handlers carry the drop:
// motion accepts it, drop asks for the data, and the received data is printed and the drag
// finished.
void actAsTarget(GtkWidget* w) {
  gtk_drag_dest_set(
      w, static_cast<GtkDestDefaults>(0), nullptr, 0,
      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  gtk_drag_dest_add_uri_targets(w);
  g_signal_connect(
      w, "drag-motion",
      G_CALLBACK(+[](GtkWidget*, GdkDragContext* ctx, gint, gint, guint t) -> gboolean {
        // Tells the source which action would be taken here; it has to be answered for each
        // motion.
        gdk_drag_status(ctx, wanted, t);
        return TRUE;
      }),
      nullptr);
  g_signal_connect(
      w, "drag-drop",
      G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, guint t) -> gboolean {
        // Only a request: the data comes later, in "drag-data-received".
        gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), t);
        return TRUE;
      }),
      nullptr);
  g_signal_connect(w, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* d,
                                  guint, guint t) {
                     gchar** got = gtk_selection_data_get_uris(d);
                     std::printf("%s", wanted == GDK_ACTION_MOVE   ? "move"
                                       : wanted == GDK_ACTION_LINK ? "link"
                                                                   : "copy");
                     // The list is null when the data holds no URIs; then the action is printed
                     // alone.
                     for (gchar** u = got; u && *u; ++u) std::printf(" %s", *u);
                     std::printf("\n");
                     // Stdout to a pipe is buffered in blocks, so a reader would otherwise not see
                     // the line yet.
                     std::fflush(stdout);
                     g_strfreev(got);
                     // FALSE: the source is not asked to delete its data, even for a move.
                     gtk_drag_finish(ctx, TRUE, FALSE, t);
                   }),
                   nullptr);
}

void actAsSource(GtkWidget* w) {
  gtk_drag_source_set(w, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(w);
  g_signal_connect(w, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* d, guint, guint) {
                     // GTK reads up to the null entry, so the vector has to end with one.
                     gtk_selection_data_set_uris(d, uris.data());
                   }),
                   nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // Checked after gtk_init, which removes GTK's own options from argv. Five covers the program,
  // the mode, X, Y and one ACTION or URI.
  if (argc < 5) return 2;
  const bool source = std::strcmp(argv[1], "source") == 0;
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w), source ? "drag source" : "drop target");
  gtk_window_set_default_size(GTK_WINDOW(w), 300, 300);
  gtk_window_move(GTK_WINDOW(w), std::atoi(argv[2]), std::atoi(argv[3]));
  if (source) {
    for (int i = 4; i < argc; ++i) uris.push_back(argv[i]);
    uris.push_back(nullptr);
    actAsSource(w);
  } else {
    if (std::strcmp(argv[4], "move") == 0) wanted = GDK_ACTION_MOVE;
    if (std::strcmp(argv[4], "link") == 0) wanted = GDK_ACTION_LINK;
    actAsTarget(w);
  }
  // "ready" waits for the window to be mapped, so a test does not start dragging before there is a
  // window to aim at.
  g_signal_connect(w, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*) -> gboolean {
                     std::printf("ready\n");
                     std::fflush(stdout);
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(w, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(w);
  gtk_main();
}
