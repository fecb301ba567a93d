#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace vorlin::shelf {

// Drags of files out of the island: a text/uri-list that any application takes. Main thread.
class DragOut {
 public:
  // "move", "copy", "link" or "none"; or an error text when the drag could not start.
  using Done = std::function<void(const std::string& action, const std::string& error)>;

  explicit DragOut(GtkWidget* source);
  ~DragOut();
  DragOut(const DragOut&) = delete;
  DragOut& operator=(const DragOut&) = delete;

  // Starts a drag of these files from where the pointer is; `done` runs once, when the target
  // took them, the user let go elsewhere or pressed Escape, or cancel() ended it.
  void begin(const std::vector<std::string>& paths, Done done);
  // Ends a drag under way as "none" (the application is quitting).
  void cancel();

 private:
  void finish(const std::string& action, const std::string& error = {});

  GtkWidget* source_;
  GtkTargetList* targets_;
  std::vector<gulong> handlers_;
  std::vector<std::string> uris_;
  GdkDragContext* context_ = nullptr;
  bool failed_ = false;
  Done done_;
};

}  // namespace vorlin::shelf
