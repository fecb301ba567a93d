/*
 * Runs one drag of files out of a GTK widget at a time and reports its result through a callback.
 * Starting a drag stores the file URIs, the callback and GTK's drag context; the signal handlers
 * then serve the URIs, note a failure and, at the end, translate the chosen action into a word.
 * Every drag that was started ends in finish(), which clears this state.
 */
#include "shelf/linux/drag_out.h"

#include "base/glib_handles.h"

namespace vorlin::shelf {

// The handlers keep a bare pointer to this object, so it must stay at its address until the
// destructor disconnects them.
DragOut::DragOut(GtkWidget* source) : source_(source), targets_(gtk_target_list_new(nullptr, 0)) {
  gtk_target_list_add_uri_targets(targets_, 0);
  // On the window itself: the web view's own drag handlers belong to WebKit.
  handlers_.push_back(
      g_signal_connect(source_, "drag-data-get",
                       G_CALLBACK(+[](GtkWidget*, GdkDragContext* ctx, GtkSelectionData* data,
                                      guint, guint, gpointer self) noexcept {
                         auto* d = static_cast<DragOut*>(self);
                         // Other drags from the same widget raise this signal too; only the one
                         // begun here is served.
                         if (ctx != d->context_) return;
                         std::vector<gchar*> uris;
                         uris.reserve(d->uris_.size() + 1);
                         // These pointers reach into `uris_`, which stays unchanged during the
                         // call; GTK copies the strings and needs the closing null.
                         for (auto& u : d->uris_) uris.push_back(u.data());
                         uris.push_back(nullptr);
                         gtk_selection_data_set_uris(data, uris.data());
                       }),
                       this));
  handlers_.push_back(
      g_signal_connect(source_, "drag-failed",
                       G_CALLBACK(+[](GtkWidget*, GdkDragContext* ctx, GtkDragResult,
                                      gpointer self) noexcept -> gboolean {
                         auto* d = static_cast<DragOut*>(self);
                         // GTK emits drag-failed before drag-end, so the flag is already set when
                         // the result is chosen.
                         if (ctx == d->context_) d->failed_ = true;
                         return TRUE;  // no animation back to the island
                       }),
                       this));
  handlers_.push_back(g_signal_connect(
      source_, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext* ctx, gpointer self) noexcept {
        auto* d = static_cast<DragOut*>(self);
        if (ctx != d->context_) return;
        const GdkDragAction a = gdk_drag_context_get_selected_action(ctx);
        // Failure is tested first, since the context may still name an action after a failed drop.
        d->finish(d->failed_                   ? "none"
                  : (a & GDK_ACTION_MOVE) != 0 ? "move"
                  : (a & GDK_ACTION_COPY) != 0 ? "copy"
                  : (a & GDK_ACTION_LINK) != 0 ? "link"
                                               : "none");
      }),
      this));
}

// Cancelling first answers a caller still waiting for its result.
DragOut::~DragOut() {
  cancel();
  for (gulong h : handlers_) g_signal_handler_disconnect(source_, h);
  gtk_target_list_unref(targets_);
}

// A held callback means a drag is running: the second caller gets the error at once and the first
// drag goes on.
void DragOut::begin(const std::vector<std::string>& paths, Done done) {
  if (done_) return done("", "a drag is already under way");
  uris_.clear();
  for (const auto& p : paths) {
    CharPtr uri(g_filename_to_uri(p.c_str(), nullptr, nullptr));
    if (uri) uris_.emplace_back(uri.get());
  }
  if (uris_.empty()) return done("none", "");
  // Stored before GTK is asked, so that finish() can answer the caller even when the start fails.
  done_ = std::move(done);
  failed_ = false;
  // No event at hand (the page asked): GTK takes the pointer where it is, still held down.
  context_ = gtk_drag_begin_with_coordinates(
      source_, targets_,
      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK), 1, nullptr,
      -1, -1);
  if (context_ == nullptr) finish("", "the drag could not be started");
}

void DragOut::cancel() {
  if (context_ != nullptr) gtk_drag_cancel(context_);
  // If the cancel has already led to drag-end, the callback is gone and this call reports nothing;
  // the same holds when no drag was running.
  finish("none");
}

void DragOut::finish(const std::string& action, const std::string& error) {
  context_ = nullptr;
  uris_.clear();
  // The callback is taken out before it is called, so it runs at most once and may itself begin a
  // new drag.
  if (Done done = std::exchange(done_, nullptr)) done(action, error);
}

}  // namespace vorlin::shelf
