#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatcher.h"
#include "base/glib_handles.h"
#include "base/json.h"

namespace vorlin {

inline constexpr const char* kAppScheme = "vorlin";
inline constexpr const char* kAppOrigin = "vorlin://app";

// The web view that fills the island window: serves the embedded interface from its own
// origin, carries commands from that page to the dispatcher and events back to the page.
class WebHost {
 public:
  struct Options {
    bool automation = false;  // let WebKitWebDriver drive this view
    // Files dragged over the island from outside: {type "enter", count}, {type "drop", paths},
    // {type "leave"}. The page itself only sees a drag without the files' paths.
    std::function<void(const Json&)> onFileDrag;
    // A side button of the mouse (8 or 9) pressed on the island, with the modifiers held
    // (1 Alt, 2 Ctrl, 4 Shift, 8 Super): WebKitGTK gives the page no way to tell them apart.
    std::function<void(int button, int mods)> onSideButton;
  };

  WebHost(GtkWindow* window, const Dispatcher& dispatcher, Options options,
          std::function<void()> onClosedByAutomation);
  // After the window (and the view in it) is gone: events from then on are dropped.
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  void load();

  // Any thread. Delivered in order on the main thread, many per main-loop turn.
  void deliverEvent(std::string_view name, std::string payload);

  WebKitWebView* view() const { return view_; }

 private:
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) noexcept;
  static void onWebProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                gpointer self) noexcept;
  gboolean receive(JSCValue* message, WebKitScriptMessageReply* reply);
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self) noexcept;
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) noexcept;
  void flushEvents();
  void watchFileDrags();
  void enterDrag();

  std::function<void(const Json&)> onFileDrag_;
  std::function<void(int, int)> onSideButton_;
  GdkDragContext* dragContext_ = nullptr;  // the drag whose files we know, not owned
  std::vector<std::string> dragPaths_;
  bool dragInside_ = false;
  const Dispatcher& dispatcher_;
  GObjectPtr<WebKitWebContext> context_;
  WebKitWebView* view_;
  std::function<void()> onClosedByAutomation_;

  std::mutex eventsMutex_;
  std::vector<std::pair<std::string, std::string>> pendingEvents_;
  bool flushScheduled_ = false;
  bool closed_ = false;
  // When the web process last ended and the page was loaded again (at most kMaxReloads a minute).
  static constexpr std::size_t kMaxReloads = 3;
  static constexpr gint64 kReloadWindowUs = 60 * G_USEC_PER_SEC;
  std::vector<gint64> reloads_;
};

}  // namespace vorlin
