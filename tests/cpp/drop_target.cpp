// A small window that takes dropped files the way a file manager does, for the drag-out tests:
//   drop_target X Y ACTION   (ACTION: copy, move or link)
// Prints "ready" once shown, then "ACTION URI..." for each drop.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Chosen once in main and read by the drag handlers; copy stands unless ACTION is move or link.
static GdkDragAction wanted = GDK_ACTION_COPY;

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // gtk_init has already taken out GTK's own options, so exactly X, Y and ACTION must remain after
  // the program name.
  if (argc != 4) return 2;
  if (std::strcmp(argv[3], "move") == 0) wanted = GDK_ACTION_MOVE;
  if (std::strcmp(argv[3], "link") == 0) wanted = GDK_ACTION_LINK;
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w), "drop target");
  gtk_window_set_default_size(GTK_WINDOW(w), 300, 300);
  gtk_window_move(GTK_WINDOW(w), std::atoi(argv[1]), std::atoi(argv[2]));
  // The zero defaults leave the whole protocol to the handlers below. All three actions are
  // allowed here, and `wanted` narrows them to one.
  gtk_drag_dest_set(w, static_cast<GtkDestDefaults>(0), nullptr, 0,
                    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  gtk_drag_dest_add_uri_targets(w);
  g_signal_connect(w, "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* ctx, gint, gint, guint t) -> gboolean {
                     // Offers the source the chosen action at each motion; returning TRUE marks
                     // this spot as a place to drop.
                     gdk_drag_status(ctx, wanted, t);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(w, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, guint t) -> gboolean {
                     // Asks for the URI list and returns; the drop is completed when the data
                     // arrives.
                     gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), t);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(w, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* d,
                                  guint, guint t) {
                     gchar** uris = gtk_selection_data_get_uris(d);
                     std::printf("%s", wanted == GDK_ACTION_MOVE   ? "move"
                                       : wanted == GDK_ACTION_LINK ? "link"
                                                                   : "copy");
                     // A drop without URIs gives a null list, and the line then holds just the
                     // action.
                     for (gchar** u = uris; u && *u; ++u) std::printf(" %s", *u);
                     std::printf("\n");
                     // Sends the line out at once, even when stdout is a pipe and buffered in
                     // blocks.
                     std::fflush(stdout);
                     g_strfreev(uris);
                     // Ends the drag as a success. The FALSE means the source is not told to
                     // delete anything, also when the action is move.
                     gtk_drag_finish(ctx, TRUE, FALSE, t);
                   }),
                   nullptr);
  // Printed on mapping rather than after the show call, which only requests the window.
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
