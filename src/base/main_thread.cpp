/*
 * Moves fn to the heap and hands it to GLib, whose destroy notify deletes it after its single run
 * or when the context drops it unrun.
 */
#include "base/main_thread.h"

namespace vorlin {

void runOn(GMainContext* context, std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      context, G_PRIORITY_DEFAULT,
      [](gpointer p) noexcept -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) noexcept { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace vorlin
