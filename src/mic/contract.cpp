/*
 * Describes the microphone service as data: the TypeScript text of its status record, its commands
 * with their arguments and results, and its events. The name MicStatus is repeated as plain text
 * in the type, the "mic_status" result and the "mic" event, so a rename must touch all three.
 */
#include "mic/contract.h"

#include "mic/mic_worker.h"

namespace vorlin::mic {

Contract contract() {
  // Shared by the three commands that change something; "mic_status" gives an empty record
  // instead, so a status can be read before the service is ready.
  const auto notReady = BeforeReady::notReady("mic not ready");
  // The record is a raw string the C++ compiler does not check: a field changed here must also
  // change in emptyMicStatusRecord(), which is answered under the same type.
  return {
      "mic",
      {{"MicStatus", R"({
  hasMic: boolean;
  muted: boolean;
  mutedByUs: boolean;
  inUse: boolean;
  apps: string[];
  device: string;
  allDevices: boolean;
  hotkey: string;
  hotkeyOk: boolean;
  /** What hears the shortcut: an X11 grab (under Wayland only while an X11 window has the
   * focus), the desktop's shortcuts portal, or nothing while it does not work. */
  hotkeyVia: "x11" | "portal" | "";
  /** What the desktop's shortcuts portal said to a bind that did not take: it is asking the user
   * to confirm the shortcuts, or they were declined. */
  hotkeyDesktop: "asking" | "declined" | "";
  /** Push to talk is held: the microphones the island holds muted are live. */
  talking: boolean;
  talkHotkey: string;
  talkHotkeyOk: boolean;
  talkHotkeyVia: "x11" | "portal" | "";
  restoredAfterCrash: boolean;
  leaky: string[];
  /** The sound server cannot be reached (it is restarting, or gone): nothing can be read or
   * muted now; what the island holds muted is muted again as soon as it is back. */
  serverLost: boolean;
})"}},
      {
          {"mic_status", {}, RunsOn::Main, "MicStatus", BeforeReady::value(emptyMicStatusRecord())},
          {"mic_set", {{"muted", ArgType::Boolean}}, RunsOn::Main, "null", notReady},
          {"mic_toggle", {}, RunsOn::Main, "null", notReady},
          {"mic_set_all_devices", {{"all", ArgType::Boolean}}, RunsOn::Main, "null", notReady},
      },
      {
          {"mic", "MicStatus", "mic_status"},
          // The note that lets a crash put the microphones back could not be written.
          {"mic-marker-failed", "{ error: string }"},
          // Push to talk was pressed while no microphone was muted by the island: it did nothing.
          {"mic-talk-refused", "null"},
      }};
}

}  // namespace vorlin::mic
