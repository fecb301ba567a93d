/*
 * Describes the island window's commands and events as one table of data, with no handler code.
 * Type texts come first, then the commands, each with its arguments, thread, result type and the
 * answer to a call that comes too early, and last the events. Results and events refer to the type
 * texts by name, so a rename has to be made in each place.
 */
#include "win/contract.h"

namespace vorlin::win {

Contract contract() {
  // Shared by the four commands that change the window and return null; give_back_focus answers
  // false instead, as no focus has been asked for yet.
  const auto notReady = BeforeReady::notReady("island window not ready");
  const ArgType u32 = ArgType::U32;
  // The early desktop_look answer must keep the same two fields as the record desktopLook()
  // builds.
  return {
      "win",
      {{"PlatformInfo", R"({
  os: string;
  session: string;
  /** Where the island lives: "x11" (XWayland too) or "layer-shell". */
  display?: string;
  captureHiding: boolean;
})"},
       {"DesktopLook", "{ reduceMotion: boolean; highContrast: boolean }",
        "What the desktop asks of every program's looks: no animations, high contrast."}},
      {
          {"set_island_size", {{"width", u32}, {"height", u32}}, RunsOn::Main, "null", notReady},
          // The visible body: the window takes input there only.
          {"set_island_shape",
           {{"top", u32}, {"width", u32}, {"height", u32}, {"radius", u32}},
           RunsOn::Main,
           "null",
           notReady},
          {"set_island_visible", {{"on", ArgType::Boolean}}, RunsOn::Main, "null", notReady},
          // The keyboard back to the user's window (Escape in the island): whether it was asked.
          {"give_back_focus", {}, RunsOn::Main, "boolean", BeforeReady::value(false)},
          {"set_capture_hidden", {{"hidden", ArgType::Boolean}}, RunsOn::Main, "null", notReady},
          // Whether the start entry is now as asked.
          {"set_start_with_windows",
           {{"on", ArgType::Boolean}},
           RunsOn::Main,
           "boolean",
           BeforeReady::notReady("start entry not ready")},
          {"platform_info",
           {},
           RunsOn::Main,
           "PlatformInfo",
           BeforeReady::notReady("platform information not ready")},
          {"desktop_look",
           {},
           RunsOn::Main,
           "DesktopLook",
           BeforeReady::value(Json{{"reduceMotion", false}, {"highContrast", false}})},
      },
      {{"fullscreen", "boolean"}, {"desktop-look", "DesktopLook", "desktop_look"}}};
}

}  // namespace vorlin::win
