// The adapter for the island window: commands go through the host's script message handler,
// events arrive through window.__vorlin.emit, which the host calls.
import { normaliseSettings, type Hotkey, type Settings } from "../settings";
import {
  mediaFromWire,
  shelfPaths,
  type Backend,
  type EarbudsStatus,
  type FileDrag,
  type DesktopShortcuts,
  type HotkeyStatus,
  type KeyStatus,
  type MicStatus,
  type PlatformInfo,
  type SpendRecord,
  type VoiceEvent,
  type WindowsColors,
} from "./types";

interface Bridge {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: Bridge } };
    __vorlin?: { emit(name: string, payload: unknown): void };
  }
}

type Listener = (payload: unknown) => void;

export function createNativeBackend(): Backend {
  const bridge = window.webkit!.messageHandlers!.ipc!;
  const listeners = new Map<string, Listener[]>();
  window.__vorlin = {
    emit(name, payload) {
      for (const l of listeners.get(name) ?? []) {
        try {
          l(payload);
        } catch (e) {
          console.error(`listener of ${name} failed`, e);
        }
      }
    },
  };

  const invoke = <T = unknown>(cmd: string, args: Record<string, unknown> = {}) =>
    bridge.postMessage({ cmd, args }) as Promise<T>;
  const listen = (name: string, l: Listener) => {
    listeners.set(name, [...(listeners.get(name) ?? []), l]);
  };
  /** Listens, then asks once for the current value. */
  const follow = <T>(event: string, command: string, cb: (v: T) => void, map = (v: unknown) => v as T) => {
    listen(event, (p) => cb(map(p)));
    invoke(command).then(
      (v) => cb(map(v)),
      () => {},
    );
  };
  const hotkeyArgs = (h: Hotkey) => ({ mods: h.mods, vk: h.vk, label: h.label });

  return {
    kind: "native",
    async loadSettings() {
      return normaliseSettings((await invoke("load_json", { name: "settings" })) ?? {});
    },
    async saveSettings(settings: Settings) {
      await invoke("save_json", { name: "settings", value: settings });
    },
    async loadShelf() {
      return shelfPaths(await invoke("load_json", { name: "shelf" }));
    },
    async saveShelf(paths) {
      await invoke("save_json", { name: "shelf", value: paths });
    },
    describeFiles: (paths) => invoke("describe_files", { paths }),
    startDragOut: (paths) => invoke("start_drag_out", { paths }),
    openFile: async (path) => void (await invoke("open_path", { path })),
    setWindowSize: async (width, height) =>
      void (await invoke("set_island_size", { width: Math.ceil(width), height: Math.ceil(height) })),
    setWindowShape: async (body) => void (await invoke("set_island_shape", { ...body })),
    setVisible: async (on) => void (await invoke("set_island_visible", { on })),
    setStartWithWindows: (on) => invoke("set_start_with_windows", { on }),
    onMedia: (cb) => follow("media", "media_current", cb, (v) => mediaFromWire(v)),
    mediaCommand: async (cmd) => void (await invoke("media_command", { cmd })),
    onFileDrag: (cb) => listen("file-drag", (p) => cb(p as FileDrag)),
    onMic: (cb) => follow<MicStatus>("mic", "mic_status", cb),
    onMicHotkey: (cb) => listen("mic-hotkey", () => cb()),
    onMicMarkerFailed: (cb) => listen("mic-marker-failed", (p) => cb(String((p as { error?: unknown })?.error ?? ""))),
    micToggle: async () => void (await invoke("mic_toggle")),
    micSetAllDevices: async (all) => void (await invoke("mic_set_all_devices", { all })),
    micSetHotkey: (h) => invoke("mic_set_hotkey", hotkeyArgs(h)),
    fetchCalendar: (url) => invoke("fetch_calendar", { url }),
    openUrl: async (url) => void (await invoke("open_url", { url })),
    onEarbuds: (cb) => follow<EarbudsStatus>("earbuds", "earbuds_status", cb),
    async aiClaudeLimits() {
      const v = await invoke("ai_claude_limits");
      return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
    },
    aiStatuslineCommand: () => invoke("ai_statusline_command"),
    aiKeySave: async (provider, key) => void (await invoke("ai_key_save", { provider, key })),
    aiKeyStatus: (provider) => invoke<KeyStatus>("ai_key_status", { provider }),
    aiKeyDelete: async (provider) => void (await invoke("ai_key_delete", { provider })),
    aiKeyUnlock: async (provider) => void (await invoke("ai_key_unlock", { provider })),
    aiSpend: (provider) => invoke<SpendRecord>("ai_spend", { provider }),
    setCaptureHidden: async (hidden) => void (await invoke("set_capture_hidden", { hidden })),
    notesSetHotkey: (h) => invoke("notes_set_hotkey", hotkeyArgs(h)),
    notesHotkeyStatus: () => invoke<HotkeyStatus>("notes_hotkey_status"),
    desktopShortcutsStatus: () => invoke<DesktopShortcuts>("desktop_shortcuts_status"),
    desktopShortcutsInstall: async () => void (await invoke("desktop_shortcuts_install")),
    onNotesHotkey: (cb) => listen("notes-hotkey", () => cb()),
    notesVoiceStart: async (sentences) => void (await invoke("notes_voice_start", { sentences })),
    notesVoiceStop: async () => void (await invoke("notes_voice_stop")),
    onNotesVoice: (cb) => listen("notes-voice", (p) => cb(p as VoiceEvent)),
    onWindowsColors(cb) {
      listen("windows-colors", (p) => cb(p as WindowsColors | null));
      invoke<WindowsColors | null>("windows_colors").then(cb, () => cb(null));
    },
    onOpenSettings: (cb) => listen("open-settings", () => cb()),
    onFullscreen: (cb) => listen("fullscreen", (p) => cb(p === true)),
    onStoreKeptAside: (cb) =>
      listen("store-kept-aside", (p) => {
        const { store, path } = (p ?? {}) as { store?: unknown; path?: unknown };
        if (typeof store === "string" && typeof path === "string") cb(store, path);
      }),
    platformInfo: () => invoke<PlatformInfo>("platform_info"),
    quit() {
      // Never answers: the process ends.
      void invoke("quit_app").catch(() => {});
    },
  };
}
