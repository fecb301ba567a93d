/*
 * Builds the table that fixes each command's name, argument types and thread, together with a
 * default handler that works before any service runs. The Dispatcher fills its list from this
 * table, and its setters later change only a row's handlers, so the argument lists and RunsOn
 * values given here go on governing the replacements. Most defaults come from two small factories:
 * one gives a fixed error text, the other a fixed value.
 */
#include "app/commands.h"

#include "mic/mic_worker.h"

namespace vorlin {
namespace {

using json = vorlin::Json;
using A = ArgType;

// The handler keeps the bare pointer, not a copy of the text, so the text has to outlive every
// copy of the table. The string literals passed below do.
CommandHandler notReady(const char* text) {
  return [text](const json&) { return CommandResult::error(text); };
}

// The value moves into the handler once and is handed out again on each call, whatever the
// arguments. Null is a valid answer here and not an error: media_current gives it until its
// handler is replaced.
CommandHandler answer(json value) {
  return [value = std::move(value)](const json&) { return CommandResult::value(value); };
}

}  // namespace

// One definition of the record, kept with the microphone service.
json emptyMicStatus() { return mic::emptyMicStatusRecord(); }

// The order of the rows does not matter, but names have to be unique: the dispatcher takes the
// first row whose name fits, so a second row of the same name would never be reached.
std::vector<CommandSpec> commandTable() {
  const RunsOn main = RunsOn::Main;
  const RunsOn async = RunsOn::Async;
  const char* media = "media not ready";
  const char* shelf = "file shelf not ready";
  const char* window = "island window not ready";
  const char* mic = "mic not ready";
  const char* hotkeys = "shortcuts not ready";
  const char* voice = "voice not ready";
  const char* web = "web access not ready";
  const char* keys = "key store not ready";

  // Each row leaves the deferred handler out, so dispatch() uses the plain one until
  // setDeferredHandler() is called for that name.
  return {
      {"media_current", {}, main, answer(nullptr)},
      {"media_command",
       {{"cmd", A::String}},
       main,
       [media](const json& a) {
         // get_ref can rely on a string here, because dispatch() refuses a missing or differently
         // typed cmd before it calls the handler.
         const auto& c = a["cmd"].get_ref<const std::string&>();
         // A wrong word is told apart from a service that is not there yet: "stop" gives "unknown
         // command", while "next" gives "media not ready".
         if (c != "playpause" && c != "next" && c != "prev") {
           return CommandResult::error("unknown command");
         }
         return CommandResult::error(media);
       }},
      {"describe_files", {{"paths", A::StringList}}, async, notReady(shelf)},
      {"start_drag_out", {{"paths", A::StringList}}, async, notReady(shelf)},
      {"open_path", {{"path", A::String}}, main, notReady(shelf)},
      {"set_island_size", {{"width", A::U32}, {"height", A::U32}}, main, notReady(window)},
      {"set_island_shape",
       {{"top", A::U32}, {"width", A::U32}, {"height", A::U32}, {"radius", A::U32}},
       main,
       notReady(window)},
      {"set_island_visible", {{"on", A::Boolean}}, main, notReady(window)},
      {"load_json", {{"name", A::String}}, main, notReady("settings store not ready")},
      {"save_json",
       {{"name", A::String}, {"value", A::Any}},
       main,
       notReady("settings store not ready")},
      {"set_start_with_windows", {{"on", A::Boolean}}, main, notReady("start entry not ready")},
      {"mic_status", {}, main, answer(emptyMicStatus())},
      {"mic_set", {{"muted", A::Boolean}}, main, notReady(mic)},
      {"mic_toggle", {}, main, notReady(mic)},
      {"mic_set_all_devices", {{"all", A::Boolean}}, main, notReady(mic)},
      {"mic_set_hotkey",
       {{"mods", A::U32}, {"vk", A::U32}, {"label", A::String}},
       main,
       notReady(hotkeys)},
      {"notes_set_hotkey",
       {{"mods", A::U32}, {"vk", A::U32}, {"label", A::String}},
       main,
       notReady(hotkeys)},
      {"notes_hotkey_status", {}, main, answer(json{{"label", ""}, {"ok", false}, {"via", ""}})},
      // Linux: the desktop's own shortcuts that run the command-line actions (GNOME).
      {"desktop_shortcuts_status",
       {},
       main,
       answer(json{{"available", false}, {"mute", nullptr}, {"notes", nullptr}})},
      {"desktop_shortcuts_install", {}, async, notReady(hotkeys)},
      {"notes_voice_start", {{"sentences", A::StringList}}, main, notReady(voice)},
      {"notes_voice_stop", {}, main, notReady(voice)},
      {"set_capture_hidden", {{"hidden", A::Boolean}}, main, notReady(window)},
      {"fetch_calendar", {{"url", A::String}}, async, notReady(web)},
      {"open_url", {{"url", A::String}}, main, notReady(web)},
      {"earbuds_status", {}, main, answer(json{{"radio", false}, {"devices", json::array()}})},
      {"ai_claude_limits", {}, main, answer(nullptr)},
      {"ai_statusline_command", {}, main, notReady("status-line command not ready")},
      {"ai_key_save", {{"provider", A::String}, {"key", A::String}}, async, notReady(keys)},
      {"ai_key_status", {{"provider", A::String}}, async, notReady(keys)},
      {"ai_key_delete", {{"provider", A::String}}, async, notReady(keys)},
      {"ai_key_unlock", {{"provider", A::String}}, async, notReady(keys)},
      {"ai_spend", {{"provider", A::String}}, async, notReady("spend reports not ready")},
      {"windows_colors", {}, main, answer(nullptr)},
      {"platform_info", {}, main, notReady("platform information not ready")},
      {"quit_app", {}, main, [](const json&) { return CommandResult::noReply(); }},
  };
}

}  // namespace vorlin
