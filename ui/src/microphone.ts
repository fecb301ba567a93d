// The microphone as every part of the interface shows it, and the buttons that set it.
import { errorText, type MicStatus } from "./backend/types";
import type { InterfaceContext } from "./context";

/** Its state in a word, with the colour it is shown in. */
export function micTone(s: MicStatus | null): [string, "grey" | "red" | "green"] {
  if (s?.serverLost) return ["No sound server", "grey"];
  if (!s || !s.hasMic) return ["No microphone", "grey"];
  if (s.muted) return ["Muted", "red"];
  if (s.inUse) return ["Live", "green"];
  return ["Mic on", "grey"];
}

export function sayNoMicrophone(ctx: InterfaceContext): void {
  ctx.notice({
    kind: "mic",
    icon: "micOff",
    tone: "amber",
    ms: 4000,
    title: "No microphone found",
    sub: "Connect one, or check that the sound server is running",
  });
}

/** What a microphone button does: unmutes what it shows muted, mutes what it shows live (a change
 * that arrived meanwhile is not undone by the click); without a microphone it says so instead. */
export function setMicFromButton(ctx: InterfaceContext, shown: MicStatus | null): void {
  if (!shown?.hasMic) return sayNoMicrophone(ctx);
  ctx.backend.call("mic_set", { muted: !shown.muted }).catch((e) => ctx.toast(errorText(e)));
}
