// The back end as the interface sees it: one asynchronous operation per command and one
// subscription per event.
import type { Hotkey, Settings } from "../settings";
import type { BodyShape } from "../views";

export interface MediaRecord {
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
  sampledAt: number; // the adapter's rename of sampledAtMs; never 0
}

export interface MicStatus {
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
  restoredAfterCrash: boolean;
  leaky: string[];
}

export interface HotkeyStatus {
  label: string;
  ok: boolean;
  via: "x11" | "portal" | "";
}

/** The desktop's own shortcuts that run `vorlin --toggle-mute` and `--toggle-notes` (GNOME):
 * their keys as the desktop has them, or null when there is none. */
export interface DesktopShortcuts {
  available: boolean;
  mute: string | null;
  notes: string | null;
}

export interface VoiceEvent {
  kind: "listening" | "match" | "stopped" | "error";
  index: number | null;
  confidence: "high" | "medium" | "low" | null;
  message: string | null;
  language: string | null;
}

export interface EarbudsDevice {
  name: string;
  level: number | null;
  left: number | null;
  right: number | null;
  case: number | null;
  chargingLeft: boolean;
  chargingRight: boolean;
  chargingCase: boolean;
  source: string;
}

export interface EarbudsStatus {
  radio: boolean;
  devices: EarbudsDevice[];
}

export interface ShelfItem {
  path: string;
  name: string;
  size: number;
  isDir: boolean;
  iconUrl: string | null;
}

export interface WindowsColors {
  dark: boolean;
  accent: string;
  accentBase: string;
}

export interface SpendRecord {
  amountUsd: number;
  since: string;
  note: string;
}

export interface PlatformInfo {
  os: string;
  session: string;
  /** Where the island lives: "x11" (XWayland too) or "layer-shell". */
  display?: string;
  captureHiding: boolean;
}

export type FileDrag = { type: "enter"; count: number } | { type: "drop"; paths: string[] } | { type: "leave" };

export type MediaCommand = "playpause" | "next" | "prev";

export interface Backend {
  readonly kind: "native" | "mock";

  loadSettings(): Promise<Settings>;
  saveSettings(settings: Settings): Promise<void>;
  loadShelf(): Promise<string[]>;
  saveShelf(paths: string[]): Promise<void>;
  describeFiles(paths: string[]): Promise<ShelfItem[]>;
  startDragOut(paths: string[]): Promise<string>;
  openFile(path: string): Promise<void>;
  setWindowSize(width: number, height: number): Promise<void>;
  /** The visible body: the window takes input there only (and is cut to it without a compositor). */
  setWindowShape(body: BodyShape): Promise<void>;
  setVisible(on: boolean): Promise<void>;
  setStartWithWindows(on: boolean): Promise<boolean>;
  onMedia(cb: (media: MediaRecord | null) => void): void;
  mediaCommand(cmd: MediaCommand): Promise<void>;
  onFileDrag(cb: (drag: FileDrag) => void): void;
  onMic(cb: (status: MicStatus) => void): void;
  onMicHotkey(cb: () => void): void;
  /** The note that lets a crash put the microphones back could not be written. */
  onMicMarkerFailed(cb: (error: string) => void): void;
  micToggle(): Promise<void>;
  micSetAllDevices(all: boolean): Promise<void>;
  micSetHotkey(hotkey: Hotkey): Promise<boolean>;
  fetchCalendar(url: string): Promise<string>;
  openUrl(url: string): Promise<void>;
  onEarbuds(cb: (status: EarbudsStatus) => void): void;
  aiClaudeLimits(): Promise<Record<string, unknown> | null>;
  aiStatuslineCommand(): Promise<string>;
  aiKeySave(provider: string, key: string): Promise<void>;
  /** Stored, not stored, or stored in a keyring that is locked (looked at without unlocking). */
  aiKeyStatus(provider: string): Promise<KeyStatus>;
  aiKeyDelete(provider: string): Promise<void>;
  /** Asks the user to unlock the keyring that holds the key. */
  aiKeyUnlock(provider: string): Promise<void>;
  aiSpend(provider: string): Promise<SpendRecord>;
  setCaptureHidden(hidden: boolean): Promise<void>;
  notesSetHotkey(hotkey: Hotkey): Promise<boolean>;
  notesHotkeyStatus(): Promise<HotkeyStatus>;
  desktopShortcutsStatus(): Promise<DesktopShortcuts>;
  desktopShortcutsInstall(): Promise<void>;
  onNotesHotkey(cb: () => void): void;
  notesVoiceStart(sentences: string[]): Promise<void>;
  notesVoiceStop(): Promise<void>;
  onNotesVoice(cb: (event: VoiceEvent) => void): void;
  onWindowsColors(cb: (colors: WindowsColors | null) => void): void;
  onOpenSettings(cb: () => void): void;
  onFullscreen(cb: (on: boolean) => void): void;
  /** A damaged settings or shelf file was renamed out of the way (to `path`) before its store
   * started again from nothing. */
  onStoreKeptAside(cb: (store: string, path: string) => void): void;
  platformInfo(): Promise<PlatformInfo>;
  quit(): void;
}

/** Any thrown value as the text a user is shown. */
export type KeyStatus = boolean | "locked";

export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return typeof e === "string" ? e : String(e);
}

/** The shelf as stored: a list of texts, whatever else the store held. */
export function shelfPaths(stored: unknown): string[] {
  return Array.isArray(stored) ? stored.filter((p): p is string => typeof p === "string") : [];
}

/** The adapters' shared reading of a media record from the wire. */
export function mediaFromWire(raw: unknown, now: number = Date.now()): MediaRecord | null {
  if (typeof raw !== "object" || raw === null) return null;
  const { sampledAtMs, ...rest } = raw as Record<string, unknown> & { sampledAtMs?: unknown };
  const sampled = typeof sampledAtMs === "number" && sampledAtMs > 0 ? sampledAtMs : now;
  return { ...(rest as unknown as Omit<MediaRecord, "sampledAt">), sampledAt: sampled };
}
