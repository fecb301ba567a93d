// The adapter for an ordinary browser: demo data, with settings and shelf kept in localStorage,
// so the whole interface can be looked at and tested without the desktop app.
import {
  answerBeforeReady,
  type Answer,
  type Args,
  type Backend,
  type CommandName,
  type EarbudsStatus,
  type EventName,
  type Events,
  type MediaWire,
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
  const emit = <E extends EventName>(name: E, payload: Events[E]) => {
    for (const cb of listeners.get(name) ?? []) cb(payload);
  };

  // The preview's own handle, for demos and tests: raise any event as the desktop app would, or
  // answer a command otherwise (until the function it gives back is called).
  (window as unknown as { __vorlinPreview: unknown }).__vorlinPreview = {
    emit: (name: EventName, payload: unknown = null) => emit(name, payload as never),
    answer: (cmd: CommandName, handler: (args: unknown) => unknown) => {
      const table = commands as Record<string, unknown>;
      const before = table[cmd];
      table[cmd] = handler;
      return () => void (table[cmd] = before);
    },
  };

  // Media: three tracks that move on by themselves.
  let track = 0;
  let playing = true;
  let position = 52_000;
  let sampledAt = Date.now();
  const media = (): MediaWire => ({
    ...TRACKS[track],
    app: "spotify",
    artUrl: null,
    playing,
    canPlayPause: true,
    canNext: true,
    canPrev: true,
    positionMs: position,
    sampledAtMs: sampledAt,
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
    hotkeyDesktop: "",
    talking: false,
    talkHotkey: "",
    talkHotkeyOk: false,
    talkHotkeyVia: "",
    restoredAfterCrash: false,
    leaky: [],
    serverLost: false,
  };
  const setMic = (next: Partial<MicStatus>) => {
    mic = { ...mic, ...next };
    emit("mic", mic);
    return null;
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
  const storeKey = (name: string) => (name === "settings" ? SETTINGS_KEY : name === "shelf" ? SHELF_KEY : "");

  // What the preview shows; every other command answers as a back end whose service has not
  // started.
  const commands: { [K in CommandName]?: (args: Args<K>) => Answer<K> | Promise<Answer<K>> } = {
    load_json({ name }) {
      const key = storeKey(name);
      if (!key) throw new Error("unknown store");
      const value = stored(key);
      if (name !== "settings") return value;
      const demo = { calendarLinks: [{ name: "Team", url: "https://calendar.example/demo.ics" }] };
      return { ...demo, ...(value ?? {}) };
    },
    save_json({ name, value }) {
      const key = storeKey(name);
      if (!key) throw new Error("unknown store");
      store(key, value);
      return null;
    },
    describe_files: ({ paths }) =>
      paths.slice(0, 200).map((path) => {
        const name = path.split("/").filter(Boolean).pop() ?? path;
        const isDir = !name.includes(".");
        return { path, name, isDir, size: isDir ? 0 : 1000 + name.length * 73_421, iconUrl: null };
      }),
    start_drag_out: () => "copy",
    open_path: () => null,
    set_island_size({ width, height }) {
      document.documentElement.style.setProperty("--preview-w", `${Math.ceil(width)}px`);
      document.documentElement.style.setProperty("--preview-h", `${Math.ceil(height)}px`);
      return null;
    },
    set_island_shape: () => null,
    set_island_visible: () => null,
    set_capture_hidden: () => null,
    set_start_with_windows: ({ on }) => on,
    platform_info: () => ({ os: "browser", session: "preview", captureHiding: false }),
    media_current: () => media(),
    media_command({ cmd }) {
      if (cmd === "next") moveTo(track + 1);
      else if (cmd === "prev") moveTo(track - 1);
      else {
        position += playing ? Date.now() - sampledAt : 0;
        sampledAt = Date.now();
        playing = !playing;
        emit("media", media());
      }
      return null;
    },
    mic_status: () => mic,
    mic_set: ({ muted }) => setMic({ muted, mutedByUs: muted }),
    mic_toggle: () => setMic({ muted: !mic.muted, mutedByUs: !mic.muted }),
    mic_set_all_devices: ({ all }) => setMic({ allDevices: all }),
    mic_set_hotkey({ label }) {
      setMic({ hotkey: label, hotkeyOk: true, hotkeyVia: "x11" });
      return true;
    },
    notes_set_hotkey: () => true,
    talk_set_hotkey({ label }) {
      mic = { ...mic, talkHotkey: label, talkHotkeyOk: label !== "", talkHotkeyVia: label ? "x11" : "" };
      emit("mic", mic);
      return label !== "";
    },
    notes_hotkey_status: () => ({ label: "Ctrl+Alt+P", ok: true, via: "x11" }),
    desktop_shortcuts_install() {
      throw new Error("this desktop has no GNOME keyboard settings");
    },
    desktop_shortcuts_remove() {
      throw new Error("this desktop has no GNOME keyboard settings");
    },
    fetch_calendar: () => demoCalendar(),
    open_url({ url }) {
      if (!url.startsWith("https://")) throw new Error("only https links can be opened");
      window.open(url, "_blank", "noopener");
      return null;
    },
    earbuds_status: () => earbuds,
    ai_claude_limits() {
      const now = Date.now();
      return {
        updatedAt: now - 60_000,
        model: "Opus",
        fiveHour: { usedPercentage: 62, resetsAt: now / 1000 + 6480 },
        sevenDay: { usedPercentage: 41, resetsAt: now / 1000 + 3 * 86_400 },
        spendLimit: null,
      };
    },
    ai_statusline_command: () => '"/usr/bin/vorlin" --claude-statusline',
    ai_key_save({ provider, key }) {
      if (!key.trim()) throw new Error("the key is empty");
      keys.add(provider);
      return null;
    },
    ai_key_status: ({ provider }) => keys.has(provider),
    ai_key_delete({ provider }) {
      keys.delete(provider);
      return null;
    },
    ai_key_unlock: () => null,
    ai_spend({ provider }) {
      const amountUsd = provider === "openai" ? 18.4 : 42.75;
      const since = new Date(new Date().getFullYear(), new Date().getMonth(), 1).toISOString().slice(0, 10);
      return { amountUsd, since, note: "" };
    },
    notes_voice_start({ sentences }) {
      if (sentences.length === 0) throw new Error("the script is empty");
      const event: VoiceEvent = { kind: "listening", index: null, confidence: null, message: null, language: "en-US" };
      setTimeout(() => emit("notes-voice", event), 100);
      return null;
    },
    notes_voice_stop() {
      emit("notes-voice", { kind: "stopped", index: null, confidence: null, message: null, language: null });
      return null;
    },
    windows_colors: () => colors,
  };

  return {
    kind: "mock",
    async call(cmd, ...args) {
      const handler = commands[cmd] as ((a: unknown) => unknown) | undefined;
      if (!handler) return answerBeforeReady(cmd);
      return await handler(args[0] ?? {});
    },
    on(event, cb) {
      listeners.set(event, [...(listeners.get(event) ?? []), cb as (p: unknown) => void]);
    },
  };
}
