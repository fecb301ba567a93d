// The settings record: every key with its default, and the repair of a stored record.

export interface Hotkey {
  mods: number; // 1 Alt, 2 Ctrl, 4 Shift, 8 Super
  vk: number; // virtual-key code; 0 = no shortcut
  label: string;
}

export interface Script {
  id: string;
  title: string;
  text: string;
}

export interface ResetTimer {
  id: string;
  name: string;
  mode: "rolling" | "daily";
  time: string;
  weekday: number;
  hours: number;
  startedAt: number;
}

export interface NotesSettings {
  scripts: Script[];
  activeId: string;
  width: number;
  fontSize: number;
  speed: number;
  mirror: boolean;
  hideFromShare: boolean;
  voice: boolean;
  offerInCalls: boolean;
  hotkey: Hotkey;
}

/** An iCalendar feed the user added, under a name of their own. */
export interface CalendarLink {
  name: string;
  url: string;
}

export type SizeName = "small" | "medium" | "large";
export type ThemeId = "black" | "system" | "graphite" | "light" | "midnight" | "aurora" | "sand";

export interface Settings {
  size: SizeName;
  theme: ThemeId;
  startWithWindows: boolean;
  hideInFullscreen: boolean;
  timerSound: boolean;
  earbudsPopup: boolean;
  calendarLinks: CalendarLink[];
  /** The user's choice for each desktop calendar they switched (by its id); the others follow
   * the calendar's default. */
  desktopCalendars: Record<string, boolean>;
  meetingLeadMin: number;
  hotkey: Hotkey;
  /** Push to talk: held while muted, the microphones are live. None by default. */
  talkHotkey: Hotkey;
  muteAllMics: boolean;
  aiClaude: boolean;
  aiBudgets: Record<string, number>;
  aiManual: ResetTimer[];
  notes: NotesSettings;
  /** The island's shortcuts were offered to GNOME's once (added, or left to the portal). */
  gnomeShortcutsOffered: boolean;
  [unknownKey: string]: unknown; // keys of later versions survive a load and a save
}

const THEME_IDS: readonly ThemeId[] = ["black", "system", "graphite", "light", "midnight", "aurora", "sand"];

export function noHotkey(): Hotkey {
  return { mods: 0, vk: 0, label: "" };
}

export function welcomeScript(): Script {
  return {
    id: "welcome",
    title: "How Camera Notes works",
    text: [
      "Camera Notes keeps your words right under your webcam, so you can read and still look people in the eye.",
      "Paste your talking points or a full script in the Notes tab. Press Start, look at the camera and read.",
      "The text moves up at the speed you set. Press the pause shortcut any time, or scroll with the mouse wheel.",
      "Turn on voice sync and the notes follow what you say. It listens on this computer only and keeps nothing.",
      "Others see the notes if you share this whole screen: share a window instead and they stay yours.",
    ].join("\n\n"),
  };
}

function defaultNotes(): NotesSettings {
  return {
    scripts: [welcomeScript()],
    activeId: "welcome",
    width: 640,
    fontSize: 24,
    speed: 4,
    mirror: false,
    hideFromShare: true,
    voice: false,
    offerInCalls: true,
    hotkey: noHotkey(),
  };
}

export function defaultSettings(): Settings {
  return {
    size: "medium",
    theme: "black",
    startWithWindows: false,
    hideInFullscreen: true,
    timerSound: true,
    earbudsPopup: true,
    calendarLinks: [],
    desktopCalendars: {},
    meetingLeadMin: 10,
    hotkey: noHotkey(),
    talkHotkey: noHotkey(),
    gnomeShortcutsOffered: false,
    muteAllMics: true,
    aiClaude: false,
    aiBudgets: {},
    aiManual: [],
    notes: defaultNotes(),
  };
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function isHotkey(v: unknown): v is Hotkey {
  return isObject(v) && typeof v.vk === "number" && typeof v.mods === "number" && typeof v.label === "string";
}

/** A stored number inside its range (rounded to a whole step), or the default for anything else. */
function inRange(v: unknown, lo: number, hi: number, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? Math.min(hi, Math.max(lo, Math.round(v))) : fallback;
}

/** The stored links; a file of an earlier version had one link, which becomes the first. */
function calendarLinks(stored: unknown, single: unknown): CalendarLink[] {
  if (Array.isArray(stored)) {
    return stored
      .filter((l): l is Record<string, unknown> => isObject(l) && typeof l.url === "string")
      .map((l) => ({ name: typeof l.name === "string" ? l.name : "", url: l.url as string }));
  }
  return typeof single === "string" && single.trim() ? [{ name: "Calendar", url: single.trim() }] : [];
}

const SIZES: readonly string[] = ["small", "medium", "large"];

/** Turns whatever the store returned into a complete record. Only the keys that would break
 * the interface are repaired; everything else is taken as stored. */
export function normaliseSettings(stored: unknown): Settings {
  const s: Settings = { ...defaultSettings(), ...(isObject(stored) ? stored : {}) };
  if (!THEME_IDS.includes(s.theme)) s.theme = "black";
  if (!SIZES.includes(s.size)) s.size = "medium";
  s.calendarLinks = calendarLinks(isObject(stored) ? stored.calendarLinks : undefined, s.calendarUrl);
  delete s.calendarUrl;
  if (!isObject(s.desktopCalendars)) s.desktopCalendars = {};
  if (!isHotkey(s.hotkey)) s.hotkey = noHotkey();
  if (!isHotkey(s.talkHotkey)) s.talkHotkey = noHotkey();
  if (!Array.isArray(s.aiManual)) s.aiManual = [];
  if (typeof s.gnomeShortcutsOffered !== "boolean") s.gnomeShortcutsOffered = false;
  if (!isObject(s.aiBudgets)) s.aiBudgets = {};
  const notes: NotesSettings = {
    ...defaultNotes(),
    ...(isObject(s.notes) ? s.notes : {}),
  };
  if (!Array.isArray(notes.scripts) || notes.scripts.length === 0) {
    notes.scripts = [welcomeScript()];
  }
  if (!notes.scripts.some((sc) => isObject(sc) && sc.id === notes.activeId)) {
    const first = notes.scripts[0];
    notes.activeId = isObject(first) && typeof first.id === "string" ? first.id : "welcome";
  }
  if (!isHotkey(notes.hotkey)) notes.hotkey = noHotkey();
  // The ranges of their sliders: a hand-edited file cannot make the strip unreadable.
  notes.width = inRange(notes.width, 420, 900, 640);
  notes.fontSize = inRange(notes.fontSize, 16, 44, 24);
  s.notes = notes;
  return s;
}
