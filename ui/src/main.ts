// Start-up of the interface. The order matters: no animation on the first frames,
// subscriptions before the first state arrives, the shelf described once the island exists.
// The stylesheets come in the order of these imports: the tokens, the island's views, then each
// page's own (a page's rules may refine the shared ones before them).
import "./styles/base.css";
import { chooseBackend } from "./backend/choose";
import {
  errorText,
  subscribe,
  type Backend,
  type DesktopLook,
  type Handlers,
  type Unhandled,
  type WindowsColors,
} from "./backend/types";
import { Island, sizeScale } from "./island";
import { EarbudsCard } from "./pages/earbuds";
import { PlayingPage } from "./pages/playing";
import { TimerPage } from "./pages/timer";
import { ShelfPage } from "./pages/shelf";
import { SettingsPage } from "./pages/settings";
import { AiPage } from "./pages/ai";
import { MeetingPage } from "./pages/meeting";
import { NotesPage } from "./pages/notes";
import { buildIslandMarkup } from "./markup";
import { PRODUCT_NAME } from "./product";
import { normaliseSettings, type Settings } from "./settings";
import { offerGnomeShortcuts } from "./gnome_offer";
import { paintTheme } from "./themes";

/** The stored settings; an unreadable store must not leave a dead pill: the island then runs with
 * the defaults and says why. */
async function loadSettings(backend: Backend): Promise<{ settings: Settings; error: string }> {
  try {
    return { settings: normaliseSettings((await backend.call("load_json", { name: "settings" })) ?? {}), error: "" };
  } catch (e) {
    return { settings: normaliseSettings({}), error: errorText(e) };
  }
}

/** The stored shortcuts and microphone scope go to the back end; answers are not awaited. */
function sendStoredChoices(backend: Backend, settings: Settings): void {
  const report = (e: unknown) => console.warn(errorText(e));
  if (settings.hotkey.vk !== 0) backend.call("mic_set_hotkey", settings.hotkey).catch(report);
  backend.call("mic_set_all_devices", { all: settings.muteAllMics }).catch(report);
  if (settings.notes.hotkey.vk !== 0) backend.call("notes_set_hotkey", settings.notes.hotkey).catch(report);
  if (settings.talkHotkey.vk !== 0) backend.call("talk_set_hotkey", settings.talkHotkey).catch(report);
}

/** The note in the browser preview, and its handle for demos and tests. */
function markPreview(handles: object): void {
  const note = document.createElement("div");
  note.className = "mock-note";
  note.textContent = `${PRODUCT_NAME} browser preview · fake data · the real app runs on the Linux desktop`;
  document.body.append(note);
  Object.assign((window as unknown as { __vorlinPreview: object }).__vorlinPreview, handles);
}

async function start(): Promise<void> {
  const root = document.documentElement;
  const backend = await chooseBackend();
  root.classList.add(backend.kind === "mock" ? "is-mock" : "is-native");
  if (backend.kind === "mock" && new URLSearchParams(location.search).has("bounds")) {
    root.classList.add("show-bounds");
  }

  // A damaged file is kept aside by the back end before its store starts again from nothing:
  // listened to before the first read, said once the island can say it.
  const keptAside: string[] = [];
  let showKeptAside = () => {};
  const stores = {
    events: {
      "store-kept-aside": ({ path }: { path: string }) => {
        keptAside.push(path);
        setTimeout(() => showKeptAside());
      },
    } satisfies Partial<Handlers>,
  };
  subscribe(backend, [stores.events]);
  const { settings, error: storeError } = await loadSettings(backend);

  const island = new Island(backend, settings);
  const ctx = island.ctx;
  let colors: WindowsColors | null = null;
  const applyTheme = () => {
    paintTheme(root, ctx.settings.theme, colors);
    document.getElementById("stage")!.style.setProperty("--z", String(sizeScale(ctx.settings.size)));
    island.applyVisibility();
    const now = Date.now();
    for (const p of parts) p.render(now);
    island.render();
  };

  // The pages in the order of their tabs, then what shows only in the island's own views;
  // Settings shows the sections and switches of all of them.
  const playing = new PlayingPage(ctx);
  const timer = new TimerPage(ctx);
  const shelf = new ShelfPage(ctx);
  const meeting = new MeetingPage(ctx);
  const notes = new NotesPage(ctx);
  const ai = new AiPage(ctx);
  const earbuds = new EarbudsCard(ctx);
  const others = [playing, timer, shelf, meeting, notes, ai, earbuds] as const;
  const settingsPage = new SettingsPage(ctx, others, applyTheme);
  const pages = [playing, timer, shelf, meeting, notes, ai, settingsPage] as const;
  const parts = [...pages, earbuds] as const;

  document.body.innerHTML = buildIslandMarkup(pages);
  if (backend.kind === "mock") markPreview({ ctx, island, meeting, playing, timer, notes, earbuds, ai });
  island.mount(pages, [earbuds]);

  const desktop = {
    events: {
      "windows-colors": (c: WindowsColors | null) => {
        colors = c;
        if (ctx.settings.theme === "system") applyTheme();
      },
      // GNOME's "Reduce animation" and "High contrast" (GTK's settings), as the browser's
      // prefers-reduced-motion and prefers-contrast would say them.
      "desktop-look": ({ reduceMotion, highContrast }: DesktopLook) => {
        root.classList.toggle("reduce-motion", reduceMotion);
        root.classList.toggle("high-contrast", highContrast);
      },
    } satisfies Partial<Handlers>,
  };
  // Every event of the contract has its handler here: one without is a type error.
  const listeners = [island, ...parts, stores, desktop] as const;
  const everyEventHandled: Unhandled<typeof listeners> extends never
    ? true
    : { unhandled: Unhandled<typeof listeners> } = true;
  void everyEventHandled;

  island.wire();
  for (const p of parts) p.wire();
  subscribe(
    backend,
    listeners.flatMap((p) => (p !== stores && "events" in p ? [p.events] : [])),
  );
  backend.call("platform_info").then(
    (info) => {
      ctx.platform = info;
      applyTheme();
      offerGnomeShortcuts(ctx).catch((e) => console.error("GNOME's shortcuts:", errorText(e)));
    },
    () => {},
  );

  settingsPage.showSection("general");
  applyTheme();
  // The other views' first layout waits until the idle pill is on the screen.
  requestAnimationFrame(() => setTimeout(() => root.classList.add("views-ready")));

  sendStoredChoices(backend, settings);
  if (storeError) {
    ctx.notice({
      icon: "gear",
      tone: "amber",
      ms: 9000,
      title: "Settings could not be read",
      sub: `${storeError}. Using the defaults.`,
    });
  }
  await shelf.restore().catch((e) => ctx.toast(`Shelf could not be read: ${errorText(e)}`));
  showKeptAside = () => {
    const paths = keptAside.splice(0);
    if (paths.length === 0) return;
    const title = paths.length > 1 ? "Damaged files were kept aside" : "A damaged file was kept aside";
    ctx.notice({ icon: "gear", tone: "amber", ms: 12_000, title, sub: paths.join(" · ") });
  };
  showKeptAside();

  requestAnimationFrame(() => root.classList.add("ready"));
}

start().catch((e) => console.error("start failed:", errorText(e)));
