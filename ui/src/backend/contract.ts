// The contract between the back end and the interface, as the back end's areas declare
// it (their contract.cpp). Written by the build (tools/contract_ts.cpp): do not edit.

// app
export type FileDrag = { type: "enter"; count: number } | { type: "drop"; paths: string[] } | { type: "leave" };

// win
export type PlatformInfo = {
  os: string;
  session: string;
  /** Where the island lives: "x11" (XWayland too) or "layer-shell". */
  display?: string;
  captureHiding: boolean;
};
/** What the desktop asks of every program's looks: no animations, high contrast. */
export type DesktopLook = { reduceMotion: boolean; highContrast: boolean };

// shortcuts
export type HotkeyStatus = { label: string; ok: boolean; via: "x11" | "portal" | "" };
/** The desktop's own shortcuts that run `vorlin --toggle-mute` and `--toggle-notes` (GNOME): their keys as the desktop has them, or null when there is none. */
export type DesktopShortcuts = { available: boolean; mute: string | null; notes: string | null };
/** What was added to the desktop's shortcuts, in the island's notation, and the choices passed over because the desktop runs something else on them (`by`). */
export type DesktopShortcutsAdded = { mute: string | null; notes: string | null; taken: { label: string; by: string }[] };

// mic
export type MicStatus = {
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
};

// media
export type MediaWire = {
  title: string;
  artist: string;
  album: string;
  app: string;
  artUrl: string | null;
  playing: boolean;
  canPlayPause: boolean;
  canNext: boolean;
  canPrev: boolean;
  positionMs: number | null;
  durationMs: number | null;
  /** When the position was read, in ms since the epoch; 0 when not known. */
  sampledAtMs: number;
};

// earbuds
export type EarbudsDevice = {
  name: string;
  level: number | null;
  left: number | null;
  right: number | null;
  case: number | null;
  chargingLeft: boolean;
  chargingRight: boolean;
  chargingCase: boolean;
  source: string;
};
export type EarbudsStatus = { radio: boolean; devices: EarbudsDevice[] };

// shelf
export type ShelfItem = {
  path: string;
  name: string;
  size: number;
  isDir: boolean;
  iconUrl: string | null;
};

// voice
export type VoiceEvent = {
  kind: "listening" | "match" | "stopped" | "error";
  index: number | null;
  confidence: "high" | "medium" | "low" | null;
  message: string | null;
  language: string | null;
};

// calendars
/** One occurrence of an event of a desktop calendar; `props` are the event's properties asked for, as iCalendar writes them. */
export type DesktopMeeting = {
  uid: string;
  title: string;
  start: number;
  end: number;
  allDay: boolean;
  props: { name: string; value: string }[];
};
export type DesktopCalendar = {
  id: string;
  name: string;
  color: string;
  account: string;
  personal: boolean;
  byDefault: boolean;
  followed: boolean;
  loaded: boolean;
  error: string;
  meetings: DesktopMeeting[];
};
export type DesktopCalendars = { available: boolean; calendars: DesktopCalendar[] };

// ai
/** Stored, not stored, or stored in a keyring that is locked (looked at without unlocking). */
export type KeyStatus = boolean | "locked";
export type SpendRecord = { amountUsd: number; since: string; note: string };

// colors
export type WindowsColors = { dark: boolean; accent: string; accentBase: string };

/** Every command: its arguments and its answer. */
export interface Commands {
  // app
  quit_app: { args: Record<string, never>; answer: never };
  // win
  set_island_size: { args: { width: number; height: number; }; answer: null };
  set_island_shape: { args: { top: number; width: number; height: number; radius: number; }; answer: null };
  set_island_visible: { args: { on: boolean; }; answer: null };
  give_back_focus: { args: Record<string, never>; answer: boolean };
  set_capture_hidden: { args: { hidden: boolean; }; answer: null };
  set_start_with_windows: { args: { on: boolean; }; answer: boolean };
  platform_info: { args: Record<string, never>; answer: PlatformInfo };
  desktop_look: { args: Record<string, never>; answer: DesktopLook };
  // store
  load_json: { args: { name: string; }; answer: unknown };
  save_json: { args: { name: string; value: unknown; }; answer: null };
  // shortcuts
  mic_set_hotkey: { args: { mods: number; vk: number; label: string; }; answer: boolean };
  notes_set_hotkey: { args: { mods: number; vk: number; label: string; }; answer: boolean };
  talk_set_hotkey: { args: { mods: number; vk: number; label: string; }; answer: boolean };
  notes_hotkey_status: { args: Record<string, never>; answer: HotkeyStatus };
  desktop_shortcuts_status: { args: Record<string, never>; answer: DesktopShortcuts };
  desktop_shortcuts_install: { args: Record<string, never>; answer: DesktopShortcutsAdded };
  desktop_shortcuts_remove: { args: Record<string, never>; answer: null };
  // mic
  mic_status: { args: Record<string, never>; answer: MicStatus };
  mic_set: { args: { muted: boolean; }; answer: null };
  mic_toggle: { args: Record<string, never>; answer: null };
  mic_set_all_devices: { args: { all: boolean; }; answer: null };
  // media
  media_current: { args: Record<string, never>; answer: MediaWire | null };
  media_command: { args: { cmd: "playpause" | "next" | "prev"; }; answer: null };
  // earbuds
  earbuds_status: { args: Record<string, never>; answer: EarbudsStatus };
  // shelf
  describe_files: { args: { paths: string[]; }; answer: ShelfItem[] };
  start_drag_out: { args: { paths: string[]; }; answer: string };
  open_path: { args: { path: string; }; answer: null };
  // voice
  notes_voice_start: { args: { sentences: string[]; }; answer: null };
  notes_voice_stop: { args: Record<string, never>; answer: null };
  // net
  fetch_calendar: { args: { url: string; }; answer: string };
  open_url: { args: { url: string; }; answer: null };
  // calendars
  desktop_calendars: { args: Record<string, never>; answer: DesktopCalendars };
  calendars_follow: { args: { ids: string[]; properties: string[]; }; answer: null };
  // ai
  ai_claude_limits: { args: Record<string, never>; answer: Record<string, unknown> | null };
  ai_statusline_command: { args: Record<string, never>; answer: string };
  ai_key_save: { args: { provider: string; key: string; }; answer: null };
  ai_key_status: { args: { provider: string; }; answer: KeyStatus };
  ai_key_delete: { args: { provider: string; }; answer: null };
  ai_key_unlock: { args: { provider: string; }; answer: null };
  ai_spend: { args: { provider: string; }; answer: SpendRecord };
  // colors
  windows_colors: { args: Record<string, never>; answer: WindowsColors | null };
}

/** Every event and its payload. */
export interface Events {
  // app
  "file-drag": FileDrag;
  "open-settings": null;
  "side-button": { button: 8 | 9; mods: number };
  // win
  fullscreen: boolean;
  "desktop-look": DesktopLook;
  // store
  "store-kept-aside": { store: string; path: string };
  // shortcuts
  "mic-hotkey": null;
  "notes-hotkey": null;
  // mic
  mic: MicStatus;
  "mic-marker-failed": { error: string };
  "mic-talk-refused": null;
  // media
  media: MediaWire | null;
  // earbuds
  earbuds: EarbudsStatus;
  // voice
  "notes-voice": VoiceEvent;
  // calendars
  meetings: DesktopCalendars;
  // colors
  "windows-colors": WindowsColors | null;
}

export type CommandName = keyof Commands;
export type EventName = keyof Events;

export const commandNames: readonly CommandName[] = [
  "quit_app",
  "set_island_size",
  "set_island_shape",
  "set_island_visible",
  "give_back_focus",
  "set_capture_hidden",
  "set_start_with_windows",
  "platform_info",
  "desktop_look",
  "load_json",
  "save_json",
  "mic_set_hotkey",
  "notes_set_hotkey",
  "talk_set_hotkey",
  "notes_hotkey_status",
  "desktop_shortcuts_status",
  "desktop_shortcuts_install",
  "desktop_shortcuts_remove",
  "mic_status",
  "mic_set",
  "mic_toggle",
  "mic_set_all_devices",
  "media_current",
  "media_command",
  "earbuds_status",
  "describe_files",
  "start_drag_out",
  "open_path",
  "notes_voice_start",
  "notes_voice_stop",
  "fetch_calendar",
  "open_url",
  "desktop_calendars",
  "calendars_follow",
  "ai_claude_limits",
  "ai_statusline_command",
  "ai_key_save",
  "ai_key_status",
  "ai_key_delete",
  "ai_key_unlock",
  "ai_spend",
  "windows_colors",
];

export const eventNames: readonly EventName[] = [
  "file-drag",
  "open-settings",
  "side-button",
  "fullscreen",
  "desktop-look",
  "store-kept-aside",
  "mic-hotkey",
  "notes-hotkey",
  "mic",
  "mic-marker-failed",
  "mic-talk-refused",
  "media",
  "earbuds",
  "notes-voice",
  "meetings",
  "windows-colors",
];

/** The states an event follows, with the command that answers each as it is now. */
export const currentOf = {
  "desktop-look": "desktop_look",
  mic: "mic_status",
  media: "media_current",
  earbuds: "earbuds_status",
  meetings: "desktop_calendars",
  "windows-colors": "windows_colors",
} as const satisfies { [E in EventName]?: CommandName };

/** What a command answers while its service is not running: its starting state, the
 * text that says it is not ready, or (quitting) nothing at all. */
export type BeforeReady<K extends CommandName> =
  | { answer: Commands[K]["answer"] }
  | { error: string }
  | { noAnswer: true };

export const beforeReady: { [K in CommandName]: BeforeReady<K> } = {
  quit_app: { noAnswer: true },
  set_island_size: { error: "island window not ready" },
  set_island_shape: { error: "island window not ready" },
  set_island_visible: { error: "island window not ready" },
  give_back_focus: { answer: false },
  set_capture_hidden: { error: "island window not ready" },
  set_start_with_windows: { error: "start entry not ready" },
  platform_info: { error: "platform information not ready" },
  desktop_look: { answer: {"reduceMotion":false,"highContrast":false} },
  load_json: { error: "settings store not ready" },
  save_json: { error: "settings store not ready" },
  mic_set_hotkey: { error: "shortcuts not ready" },
  notes_set_hotkey: { error: "shortcuts not ready" },
  talk_set_hotkey: { error: "shortcuts not ready" },
  notes_hotkey_status: { answer: {"label":"","ok":false,"via":""} },
  desktop_shortcuts_status: { answer: {"available":false,"mute":null,"notes":null} },
  desktop_shortcuts_install: { error: "shortcuts not ready" },
  desktop_shortcuts_remove: { error: "shortcuts not ready" },
  mic_status: { answer: {"hasMic":false,"muted":false,"mutedByUs":false,"inUse":false,"apps":[],"device":"","allDevices":false,"hotkey":"","hotkeyOk":false,"hotkeyVia":"","hotkeyDesktop":"","talking":false,"talkHotkey":"","talkHotkeyOk":false,"talkHotkeyVia":"","restoredAfterCrash":false,"leaky":[],"serverLost":false} },
  mic_set: { error: "mic not ready" },
  mic_toggle: { error: "mic not ready" },
  mic_set_all_devices: { error: "mic not ready" },
  media_current: { answer: null },
  media_command: { error: "media not ready" },
  earbuds_status: { answer: {"radio":false,"devices":[]} },
  describe_files: { error: "file shelf not ready" },
  start_drag_out: { error: "file shelf not ready" },
  open_path: { error: "file shelf not ready" },
  notes_voice_start: { error: "voice not ready" },
  notes_voice_stop: { error: "voice not ready" },
  fetch_calendar: { error: "web access not ready" },
  open_url: { error: "web access not ready" },
  desktop_calendars: { answer: {"available":false,"calendars":[]} },
  calendars_follow: { error: "desktop calendars not ready" },
  ai_claude_limits: { answer: null },
  ai_statusline_command: { error: "status-line command not ready" },
  ai_key_save: { error: "key store not ready" },
  ai_key_status: { error: "key store not ready" },
  ai_key_delete: { error: "key store not ready" },
  ai_key_unlock: { error: "key store not ready" },
  ai_spend: { error: "spend reports not ready" },
  windows_colors: { answer: null },
};
