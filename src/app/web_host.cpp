#include "app/web_host.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/assets.h"
#include "base/identity.h"
#include "base/log.h"
#include "base/main_thread.h"

namespace vorlin {
namespace {

bool isOwnUri(const char* uri) {
  size_t n = std::strlen(kAppOrigin);
  return uri != nullptr && std::strncmp(uri, kAppOrigin, n) == 0 && uri[n] == '/';
}

// A reply that may be given from any thread; WebKit's objects are touched on the main thread only.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// Plain values are made directly; only objects and lists go through JSON text.
JSCValue* toJsc(JSCContext* ctx, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return jsc_value_new_null(ctx);
    case Json::value_t::boolean:
      return jsc_value_new_boolean(ctx, v.get<bool>());
    case Json::value_t::string:
      return jsc_value_new_string(ctx, v.get_ref<const std::string&>().c_str());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return jsc_value_new_number(ctx, v.get<double>());
    case Json::value_t::number_float: {
      // JSON has no NaN or infinity: the page gets null, as inside objects (dump writes null).
      double d = v.get<double>();
      return std::isfinite(d) ? jsc_value_new_number(ctx, d) : jsc_value_new_null(ctx);
    }
    default: {
      std::string text = v.dump(-1, ' ', false, Json::error_handler_t::replace);
      return jsc_value_new_from_json(ctx, text.c_str());
    }
  }
}

void sendReply(PendingReply p, CommandResult r) {
  runOnMain([p, r = std::move(r)] {
    JSCValue* value = r.ok() ? toJsc(p.context, r.result()) : nullptr;
    if (value != nullptr) {
      webkit_script_message_reply_return_value(p.reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(
          p.reply, r.ok() ? "the answer could not be read" : r.errorText().c_str());
    }
    webkit_script_message_reply_unref(p.reply);
    g_object_unref(p.context);
  });
}

}  // namespace

WebHost::WebHost(GtkWindow* window, const Dispatcher& dispatcher, Options options,
                 std::function<void()> onClosedByAutomation)
    : dispatcher_(dispatcher), onClosedByAutomation_(std::move(onClosedByAutomation)) {
  // Ephemeral: the interface keeps its state through the back end, so WebKit needs no disk.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  if (const char* limit = g_getenv("VORLIN_WEB_MEMORY_LIMIT")) {
    webkit_memory_pressure_settings_set_memory_limit(memory, std::atoi(limit));
  }
  if (const char* t = g_getenv("VORLIN_WEB_MEMORY_POLL")) {
    webkit_memory_pressure_settings_set_poll_interval(memory, std::atof(t));
  }
  context_.reset(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", memory, nullptr)));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_.get(), kAppScheme, onSchemeRequest, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(onMessage), this);

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    auto started =
        +[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) noexcept {
          WebKitApplicationInfo* info = webkit_application_info_new();
          webkit_application_info_set_name(info, kShortName);
          webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionPatch);
          webkit_automation_session_set_application_info(session, info);
          webkit_application_info_unref(info);
          auto create = +[](WebKitAutomationSession*, gpointer self) noexcept -> WebKitWebView* {
            return static_cast<WebHost*>(self)->view_;
          };
          g_signal_connect(session, "create-web-view", G_CALLBACK(create), self);
        };
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(started), this);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                       "user-content-manager", content,
                                       "is-controlled-by-automation", options.automation, nullptr));
  g_object_unref(content);

  WebKitSettings* s = webkit_web_view_get_settings(view_);
  // Software drawing: the island is small, and this saves about a fifth of the web process's
  // memory with the same pixels. Workaround, WebKitGTK 2.50: with compositing off, WebDriver's
  // screenshot never answers, so automated runs keep the default.
  if (!options.automation) {
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_page_cache(s, FALSE);
  webkit_settings_set_enable_html5_database(s, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
  webkit_settings_set_enable_developer_extras(s, g_getenv("VORLIN_INSPECTOR") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(
      s, g_getenv("VORLIN_CONSOLE") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);

  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &clear);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(gtk_true), nullptr);  // no Reload/Inspect
  auto closed = +[](WebKitWebView*, gpointer self) noexcept {
    auto* h = static_cast<WebHost*>(self);
    if (h->onClosedByAutomation_) h->onClosedByAutomation_();
  };
  g_signal_connect(view_, "close", G_CALLBACK(closed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessEnded), this);

  onFileDrag_ = std::move(options.onFileDrag);
  onSideButton_ = std::move(options.onSideButton);
  // Seen before WebKit, which handles them on (as no button at all for the page).
  g_signal_connect(
      view_, "button-press-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) noexcept -> gboolean {
        auto* h = static_cast<WebHost*>(self);
        if ((e->button == 8 || e->button == 9) && e->type == GDK_BUTTON_PRESS && h->onSideButton_) {
          const guint s = e->state;
          const int mods = ((s & GDK_MOD1_MASK) ? 1 : 0) | ((s & GDK_CONTROL_MASK) ? 2 : 0) |
                           ((s & GDK_SHIFT_MASK) ? 4 : 0) |
                           ((s & (GDK_SUPER_MASK | GDK_MOD4_MASK)) ? 8 : 0);
          h->onSideButton_(static_cast<int>(e->button), mods);
        }
        return FALSE;
      }),
      this);
  watchFileDrags();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
}

WebHost::~WebHost() {
  {
    std::lock_guard lock(eventsMutex_);
    closed_ = true;
  }
  while (g_idle_remove_by_data(this)) {
  }
  g_signal_handlers_disconnect_by_data(context_.get(), this);
}

void WebHost::load() {
  webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + "/index.html").c_str());
}

void WebHost::onWebProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                gpointer self) noexcept {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* h = static_cast<WebHost*>(self);
  const char* why =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed";
  // The page starts again from the back end's state, as at start; one that keeps ending at once
  // is not started over and over.
  const gint64 now = g_get_monotonic_time();
  std::erase_if(h->reloads_, [now](gint64 t) { return now - t > kReloadWindowUs; });
  if (h->reloads_.size() >= kMaxReloads) {
    logWarning(std::string("the interface's web process ") + why +
               " again; it is not started again (quit and start Vorlin to try once more)");
    return;
  }
  h->reloads_.push_back(now);
  logWarning(std::string("the interface's web process ") + why + "; loading the interface again");
  h->load();
}

void WebHost::onSchemeRequest(WebKitURISchemeRequest* request, gpointer) noexcept {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<Asset> asset;
  if (isOwnUri(uri)) {
    std::string_view path = webkit_uri_scheme_request_get_path(request);
    asset = findAsset(path);
  }
  if (!asset) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  auto* body = new std::string(std::move(asset->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) noexcept { delete static_cast<std::string*>(p); },
      body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "Content-Type", asset->mime.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean WebHost::onMessage(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self) noexcept {
  try {
    return static_cast<WebHost*>(self)->receive(message, reply);
  } catch (const std::exception& e) {
    // Before the call reached the dispatcher, which answers every call it takes.
    webkit_script_message_reply_return_error_message(reply, e.what());
    return TRUE;
  }
}

gboolean WebHost::receive(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto* host = this;
  auto refuse = [reply](const char* text) {
    webkit_script_message_reply_return_error_message(reply, text);
    return TRUE;
  };
  // Only the island's own document may call: the view never leaves our origin, and this makes
  // sure of it at the moment of the call.
  if (!isOwnUri(webkit_web_view_get_uri(host->view_)))
    return refuse("calls are accepted only from the island");
  if (!jsc_value_is_object(message)) return refuse("a call is an object {cmd, args}");
  JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
  JSCValue* args = jsc_value_object_get_property(message, "args");
  bool cmdOk = jsc_value_is_string(cmd);
  // With its length: a name with a NUL inside is that whole name, never the part before it.
  std::string commandName;
  if (cmdOk) {
    GBytes* bytes = jsc_value_to_string_as_bytes(cmd);
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    commandName.assign(data ? data : "", size);
    g_bytes_unref(bytes);
  }
  char* argsText = jsc_value_is_undefined(args) ? nullptr : jsc_value_to_json(args, 0);
  g_object_unref(cmd);
  g_object_unref(args);
  if (!cmdOk) {
    g_free(argsText);
    return refuse("a call is an object {cmd, args}");
  }
  std::string argText = argsText ? argsText : "null";
  g_free(argsText);
  Json parsed = tooDeep(argText) ? Json(Json::value_t::discarded)
                                 : Json::parse(argText, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return refuse("the arguments are not plain data");
  PendingReply pending{webkit_script_message_reply_ref(reply),
                       JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  host->dispatcher_.dispatch(commandName, parsed,
                             [pending](const CommandResult& r) { sendReply(pending, r); });
  return TRUE;
}

gboolean WebHost::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) noexcept {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Links leave through "open_url"; a dropped file or a stray link must not replace the island.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !isOwnUri(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// WebKit is the drop target and asks for the data itself while the pointer moves; we read the
// same data alongside it. Handlers return FALSE so that WebKit still does its own part.
void WebHost::watchFileDrags() {
  auto received = +[](GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                      guint, gpointer self) noexcept {
    auto* h = static_cast<WebHost*>(self);
    if (ctx == h->dragContext_) return;  // known drag; re-entry is seen in drag-motion
    gchar** uris = gtk_selection_data_get_uris(data);
    if (uris == nullptr) return;  // text or pictures, not files
    h->dragContext_ = ctx;
    h->dragPaths_.clear();
    for (gchar** u = uris; *u; ++u) {
      // Only local files: other URIs have no path to park. A name that is not UTF-8 could
      // not come back from the page as the same path, so it is not taken either.
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        if (g_utf8_validate(path, -1, nullptr)) {
          h->dragPaths_.emplace_back(path);
        } else {
          logWarning("a dropped file whose name is not UTF-8 was not parked");
        }
        g_free(path);
      }
    }
    g_strfreev(uris);
    h->enterDrag();
  };
  auto motion =
      +[](GtkWidget*, GdkDragContext* ctx, gint, gint, guint, gpointer self) noexcept -> gboolean {
    auto* h = static_cast<WebHost*>(self);
    if (ctx == h->dragContext_) h->enterDrag();
    return FALSE;
  };
  auto leave = +[](GtkWidget*, GdkDragContext*, guint, gpointer self) noexcept {
    auto* h = static_cast<WebHost*>(self);
    if (h->dragInside_ && h->onFileDrag_) h->onFileDrag_(Json{{"type", "leave"}});
    h->dragInside_ = false;
  };
  auto drop =
      +[](GtkWidget*, GdkDragContext* ctx, gint, gint, guint, gpointer self) noexcept -> gboolean {
    auto* h = static_cast<WebHost*>(self);
    if (ctx == h->dragContext_ && h->onFileDrag_ && !h->dragPaths_.empty()) {
      h->onFileDrag_(Json{{"type", "drop"}, {"paths", h->dragPaths_}});
    }
    h->dragContext_ = nullptr;
    h->dragPaths_.clear();
    return FALSE;
  };
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(received), this);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(drop), this);
}

void WebHost::enterDrag() {
  if (dragInside_ || dragPaths_.empty()) return;
  dragInside_ = true;
  if (onFileDrag_) onFileDrag_(Json{{"type", "enter"}, {"count", dragPaths_.size()}});
}

void WebHost::deliverEvent(std::string_view name, std::string payload) {
  {
    std::lock_guard lock(eventsMutex_);
    if (closed_) return;
    pendingEvents_.emplace_back(std::string(name), std::move(payload));
    if (flushScheduled_) return;
    flushScheduled_ = true;
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) noexcept -> gboolean {
        static_cast<WebHost*>(self)->flushEvents();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void WebHost::flushEvents() {
  std::vector<std::pair<std::string, std::string>> events;
  {
    std::lock_guard lock(eventsMutex_);
    events.swap(pendingEvents_);
    flushScheduled_ = false;
  }
  // One evaluation for the whole batch; before the page's listeners exist events are dropped,
  // as the page asks for current values right after it subscribes.
  std::string script = "(()=>{const v=window.__vorlin;if(!v)return;";
  for (const auto& [name, payload] : events) {
    script += "v.emit(" + Json(name).dump() + "," + payload + ");";
  }
  script += "})()";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vorlin
