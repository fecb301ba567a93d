// The adapter for an ordinary browser: demo data, with settings and shelf kept in localStorage,
// so the whole interface can be looked at and tested without the desktop app.
import { normaliseSettings, type Settings } from "../settings";
import {
  shelfPaths,
  type Backend,
  type EarbudsStatus,
  type FileDrag,
  type MediaRecord,
  type MicStatus,
  type VoiceEvent,
  type WindowsColors,
} from "./types";

const SETTINGS_KEY = "vorlin.settings";
const SHELF_KEY = "vorlin.shelf";

const TRACKS = [
  { title: "Northern Lights", artist: "Aurora Fields", album: "Polar", durationMs: 214_000 },
  { title: "Slow Harbour", artist: "The Quiet Tides", album: "Low Water", durationMs: 187_000 },
  { title: "Paper Planes at Noon", artist: "Mila Ostrander", album: "Flight Lines", durationMs: 241_000 },
];

function stored(key: string): unknown {
  try {
    const text = localStorage.getItem(key);
    return text === null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

function store(key: string, value: unknown): void {
  localStorage.setItem(key, JSON.stringify(value));
}

/** A demo calendar around now: a call in a few minutes, a stand-up tomorrow, a weekly review. */
function demoCalendar(now: number = Date.now()): string {
  const stamp = (ms: number) => new Date(ms).toISOString().replace(/[-:]/g, "").replace(/\.\d+/, "");
  const soon = Math.ceil((now + 7 * 60_000) / 60_000) * 60_000;
  const event = (uid: string, start: number, minutes: number, summary: string, extra = "") =>
    [
      "BEGIN:VEVENT",
      `UID:${uid}@preview.vorlin`,
      `DTSTART:${stamp(start)}`,
      `DTEND:${stamp(start + minutes * 60_000)}`,
      `SUMMARY:${summary}`,
      extra,
      "END:VEVENT",
    ]
      .filter(Boolean)
      .join("\r\n");
  return [
    "BEGIN:VCALENDAR",
    "VERSION:2.0",
    "PRODID:-//Vorlin//Preview//EN",
    event("design-sync", soon, 30, "Design sync", "LOCATION:https://meet.google.com/abc-defg-hij"),
    event("standup", soon + 86_400_000, 15, "Team stand-up", "DESCRIPTION:Join: https://zoom.us/j/1234567890"),
    event("review", soon + 3 * 86_400_000, 60, "Weekly review", "RRULE:FREQ=WEEKLY;COUNT=4"),
    "END:VCALENDAR",
  ].join("\r\n");
}

export function createPreviewBackend(): Backend {
  const listeners = new Map<string, ((p: unknown) => void)[]>();
  const listen = (name: string, cb: (p: unknown) => void) => listeners.set(name, [...(listeners.get(name) ?? []), cb]);
  const emit = (name: string, payload: unknown = null) => {
    for (const cb of listeners.get(name) ?? []) cb(payload);
  };

  // The preview's own handle, for demos and tests: raise any event as the desktop app would.
  (window as unknown as { __vorlinPreview: unknown }).__vorlinPreview = { emit };

  // Media: three tracks that move on by themselves.
  let track = 0;
  let playing = true;
  let position = 52_000;
  let sampledAt = Date.now();
  const media = (): MediaRecord => ({
    ...TRACKS[track],
    app: "spotify",
    artUrl: null,
    playing,
    canPlayPause: true,
    canNext: true,
    canPrev: true,
    positionMs: position,
    sampledAt,
  });
  const moveTo = (index: number) => {
    track = (index + TRACKS.length) % TRACKS.length;
    position = 0;
    sampledAt = Date.now();
    emit("media", media());
  };
  setInterval(() => {
    if (playing && position + (Date.now() - sampledAt) >= TRACKS[track].durationMs) moveTo(track + 1);
  }, 1000);

  // Microphone: two demo microphones that mute together.
  let mic: MicStatus = {
    hasMic: true,
    muted: false,
    mutedByUs: false,
    inUse: true,
    apps: ["Zoom"],
    device: "Studio Microphone",
    allDevices: true,
    hotkey: "Super+Shift+A",
    hotkeyOk: true,
    hotkeyVia: "x11",
    restoredAfterCrash: false,
    leaky: [],
  };
  const setMic = (muted: boolean) => {
    mic = { ...mic, muted, mutedByUs: muted };
    emit("mic", mic);
  };

  const earbuds: EarbudsStatus = {
    radio: true,
    devices: [
      {
        name: "Demo Buds Pro",
        level: null,
        left: 80,
        right: 70,
        case: 45,
        chargingLeft: false,
        chargingRight: false,
        chargingCase: true,
        source: "broadcast",
      },
    ],
  };
  const colors: WindowsColors = { dark: true, accent: "#99ebff", accentBase: "#0078d4" };
  const keys = new Set<string>();

  return {
    kind: "mock",
    async loadSettings() {
      const demo: Partial<Settings> = { calendarUrl: "https://calendar.example/demo.ics" };
      return normaliseSettings({ ...demo, ...((stored(SETTINGS_KEY) as object | null) ?? {}) });
    },
    async saveSettings(settings) {
      store(SETTINGS_KEY, settings);
    },
    async loadShelf() {
      return shelfPaths(stored(SHELF_KEY));
    },
    async saveShelf(paths) {
      store(SHELF_KEY, paths);
    },
    async describeFiles(paths) {
      return paths.slice(0, 200).map((path) => {
        const name = path.split("/").filter(Boolean).pop() ?? path;
        const isDir = !name.includes(".");
        return { path, name, isDir, size: isDir ? 0 : 1000 + name.length * 73_421, iconUrl: null };
      });
    },
    async startDragOut() {
      return "copy";
    },
    async openFile() {},
    async setWindowSize(width, height) {
      document.documentElement.style.setProperty("--preview-w", `${Math.ceil(width)}px`);
      document.documentElement.style.setProperty("--preview-h", `${Math.ceil(height)}px`);
    },
    async setWindowShape() {},
    async setVisible() {},
    async setStartWithWindows(on) {
      return on;
    },
    onMedia(cb) {
      listen("media", (p) => cb(p as MediaRecord | null));
      cb(media());
    },
    async mediaCommand(cmd) {
      if (cmd === "next") moveTo(track + 1);
      else if (cmd === "prev") moveTo(track - 1);
      else {
        position += playing ? Date.now() - sampledAt : 0;
        sampledAt = Date.now();
        playing = !playing;
        emit("media", media());
      }
    },
    onFileDrag(cb) {
      listen("file-drag", (p) => cb(p as FileDrag));
    },
    onMic(cb) {
      listen("mic", (p) => cb(p as MicStatus));
      cb(mic);
    },
    onMicMarkerFailed(cb) {
      listen("mic-marker-failed", (p) => cb(String((p as { error?: unknown })?.error ?? "")));
    },
    onMicHotkey(cb) {
      listen("mic-hotkey", () => cb());
    },
    async micToggle() {
      setMic(!mic.muted);
    },
    async micSetAllDevices(all) {
      mic = { ...mic, allDevices: all };
      emit("mic", mic);
    },
    async micSetHotkey(h) {
      mic = { ...mic, hotkey: h.label, hotkeyOk: true, hotkeyVia: "x11" };
      emit("mic", mic);
      return true;
    },
    async fetchCalendar() {
      return demoCalendar();
    },
    async openUrl(url) {
      if (!url.startsWith("https://")) throw new Error("only https links can be opened");
      window.open(url, "_blank", "noopener");
    },
    onEarbuds(cb) {
      listen("earbuds", (p) => cb(p as EarbudsStatus));
      cb(earbuds);
    },
    async aiClaudeLimits() {
      const now = Date.now();
      return {
        updatedAt: now - 60_000,
        model: "Opus",
        fiveHour: { usedPercentage: 62, resetsAt: now / 1000 + 6480 },
        sevenDay: { usedPercentage: 41, resetsAt: now / 1000 + 3 * 86_400 },
        spendLimit: null,
      };
    },
    async aiStatuslineCommand() {
      return '"/usr/bin/vorlin" --claude-statusline';
    },
    async aiKeySave(provider, key) {
      if (!key.trim()) throw new Error("the key is empty");
      keys.add(provider);
    },
    async aiKeyStatus(provider) {
      return keys.has(provider);
    },
    async aiKeyDelete(provider) {
      keys.delete(provider);
    },
    async aiKeyUnlock() {},
    async aiSpend(provider) {
      const amountUsd = provider === "openai" ? 18.4 : 42.75;
      const since = new Date(new Date().getFullYear(), new Date().getMonth(), 1).toISOString().slice(0, 10);
      return { amountUsd, since, note: "" };
    },
    async setCaptureHidden() {},
    async notesSetHotkey() {
      return true;
    },
    async desktopShortcutsStatus() {
      return { available: false, mute: null, notes: null };
    },
    async desktopShortcutsInstall() {
      throw new Error("this desktop has no GNOME keyboard settings");
    },
    async notesHotkeyStatus() {
      return { label: "Ctrl+Alt+P", ok: true, via: "x11" };
    },
    onNotesHotkey(cb) {
      listen("notes-hotkey", () => cb());
    },
    async notesVoiceStart(sentences) {
      if (sentences.length === 0) throw new Error("the script is empty");
      const event: VoiceEvent = { kind: "listening", index: null, confidence: null, message: null, language: "en-US" };
      setTimeout(() => emit("notes-voice", event), 100);
    },
    async notesVoiceStop() {
      emit("notes-voice", { kind: "stopped", index: null, confidence: null, message: null, language: null });
    },
    onNotesVoice(cb) {
      listen("notes-voice", (p) => cb(p as VoiceEvent));
    },
    onWindowsColors(cb) {
      listen("windows-colors", (p) => cb(p as WindowsColors | null));
      cb(colors);
    },
    onOpenSettings(cb) {
      listen("open-settings", () => cb());
    },
    onFullscreen(cb) {
      listen("fullscreen", (p) => cb(p === true));
    },
    onStoreKeptAside(cb) {
      listen("store-kept-aside", (p) => {
        const { store, path } = p as { store: string; path: string };
        cb(store, path);
      });
    },
    async platformInfo() {
      return { os: "browser", session: "preview", captureHiding: false };
    },
    quit() {},
  };
}
