// The island's state, the rule that picks its view, and the sizes of views and pages.
import type { MicStatus } from "./backend/types";
import type { Notice } from "./context";

export type ViewName = "idle" | "compact" | "peek" | "notice" | "device" | "expanded" | "drop" | "alert" | "prompter";
export type PageName = "media" | "timer" | "shelf" | "meet" | "notes" | "ai" | "settings";
export type CompactMode = "call" | "meeting" | "earbuds" | "both" | "media" | "timer" | "";

/** The island's own state; the pages keep theirs. */
export interface IslandModel {
  view: ViewName;
  tab: PageName;
  hovered: boolean;
  pinnedUntil: number;
  notice: Notice | null;
  noticeUntil: number;
  dragIn: boolean;
  fullscreen: boolean;
}

export function newIslandModel(): IslandModel {
  return {
    view: "idle",
    tab: "media",
    hovered: false,
    pinnedUntil: 0,
    notice: null,
    noticeUntil: 0,
    dragIn: false,
    fullscreen: false,
  };
}

/** What the pages report, as far as the view rule needs it. */
export interface Situation {
  timerDone: boolean;
  prompterOn: boolean;
  earbudsPopup: boolean;
  peek: boolean; // a new track's peek is live
  compactMode: CompactMode;
}

const COMPACT_WIDTH: Record<Exclude<CompactMode, "">, number> = {
  call: 312,
  meeting: 344,
  earbuds: 286,
  both: 336,
  media: 300,
  timer: 206,
};

/** Views in the order of their size: growing to a view at or above the last one springs. */
export const VIEW_RANK: readonly ViewName[] = [
  "idle",
  "compact",
  "peek",
  "notice",
  "alert",
  "device",
  "drop",
  "expanded",
  "prompter",
];

export interface Box {
  w: number;
  h: number;
  r: number;
}

export function viewBox(
  view: ViewName,
  mode: CompactMode,
  shelfCount: number,
  pageHeight: number,
  prompter: { w: number; h: number } = { w: 640, h: 160 },
): Box {
  switch (view) {
    case "idle":
      return { w: shelfCount > 0 ? 150 : 124, h: 26, r: 13 };
    case "compact":
      return { w: mode ? COMPACT_WIDTH[mode] : 124, h: 34, r: 17 };
    case "peek":
      return { w: 372, h: 64, r: 32 };
    case "notice":
      return { w: 404, h: 66, r: 33 };
    case "device":
      return { w: 404, h: 150, r: 34 };
    case "expanded":
      return { w: 460, h: pageHeight, r: 30 };
    case "drop":
      return { w: 460, h: 142, r: 30 };
    case "alert":
      return { w: 372, h: 70, r: 35 };
    case "prompter":
      return { w: prompter.w, h: prompter.h, r: 24 };
  }
}

const isOpen = (m: IslandModel, now: number) => m.hovered || m.pinnedUntil > now;

/** First match wins. */
export function chooseView(m: IslandModel, s: Situation, now: number): ViewName {
  if (m.dragIn) return "drop";
  if (s.timerDone) return "alert";
  if (s.prompterOn) return "prompter";
  const open = isOpen(m, now);
  const noticeLive = m.notice !== null && m.noticeUntil > now;
  if (noticeLive && (m.notice!.urgent || !open)) return "notice";
  if (open) return "expanded";
  if (s.earbudsPopup) return "device";
  if (s.peek) return "peek";
  if (s.compactMode) return "compact";
  return "idle";
}

/** A microphone exists and an app uses it, or we hold it muted (also while the sound server is
 * away: the island says it will mute again). */
export function inCall(mic: MicStatus | null): boolean {
  return !!mic && ((mic.hasMic && (mic.inUse || mic.mutedByUs)) || (mic.serverLost && mic.mutedByUs));
}

export function compactMode(
  call: boolean,
  meetingSoon: boolean,
  earbuds: boolean,
  playing: boolean,
  timerActive: boolean,
): CompactMode {
  if (call) return "call";
  if (meetingSoon) return "meeting";
  if (earbuds) return "earbuds";
  if (playing && timerActive) return "both";
  if (playing) return "media";
  if (timerActive) return "timer";
  return "";
}

/** The window for an island of w by h: 28 px each side, 8 above, 40 below, scaled, rounded up. */
export function wantedWindow(w: number, h: number, scale: number): { width: number; height: number } {
  return { width: Math.ceil((w + 56) * scale), height: Math.ceil((h + 48) * scale) };
}

/** The island's body inside its window (the stage's 8 px top padding, centred): where the
 * window takes clicks, and without a compositor all that it shows. */
export interface BodyShape {
  top: number;
  width: number;
  height: number;
  radius: number;
}

export function bodyShape(w: number, h: number, r: number, scale: number): BodyShape {
  return {
    top: Math.floor(8 * scale),
    width: Math.ceil(w * scale),
    height: Math.ceil(h * scale),
    radius: Math.round(r * scale),
  };
}

/** While one body turns into another, the shape must hold both: the box around them, with the
 * rounder corner of the two cut less. */
export function coveringShape(a: BodyShape, b: BodyShape): BodyShape {
  return {
    top: Math.min(a.top, b.top),
    width: Math.max(a.width, b.width),
    height: Math.max(a.height, b.height),
    radius: Math.min(a.radius, b.radius),
  };
}
