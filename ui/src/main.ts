// Start-up of the interface. The order matters: no animation on the first frames,
// subscriptions before the first state arrives, the shelf described once the island exists.
import { chooseBackend } from "./backend/choose";
import { errorText, subscribe, type Handlers, type Unhandled, type WindowsColors } from "./backend/types";
import type { InterfaceContext } from "./context";
import { Island, sizeScale } from "./island";
import { buildIslandMarkup } from "./markup";
import { AiPage } from "./pages/ai";
import { EarbudsCard } from "./pages/earbuds";
import { MeetingPage, micTone } from "./pages/meeting";
import { NotesPage } from "./pages/notes";
import type { Page } from "./pages/page";
import { PlayingPage } from "./pages/playing";
import { SettingsPage } from "./pages/settings";
import { ShelfPage } from "./pages/shelf";
import { TimerPage } from "./pages/timer";
import { PRODUCT_NAME } from "./product";
import { normaliseSettings } from "./settings";
import { inCall } from "./views";
import { contrastText, drawnTheme, isHexColour, toneOf } from "./themes";

async function start(): Promise<void> {
  const root = document.documentElement;
  const backend = await chooseBackend();
  root.classList.add(backend.kind === "mock" ? "is-mock" : "is-native");
  if (backend.kind === "mock" && new URLSearchParams(location.search).has("bounds")) {
    root.classList.add("show-bounds");
  }

  // A damaged file is kept aside by the back end before its store starts again from nothing.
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
  subscribe(backend, stores.events);
  // An unreadable store must not leave a dead pill: the island runs with the defaults and says why.
  let storeError = "";
  const settings = await backend.call("load_json", { name: "settings" }).then(
    (stored) => normaliseSettings(stored ?? {}),
    (e) => {
      storeError = errorText(e);
      return normaliseSettings({});
    },
  );
  const ctx: InterfaceContext = {
    backend,
    settings,
    render: () => {},
    toast: () => {},
    save: () => {
      backend
        .call("save_json", { name: "settings", value: ctx.settings })
        .catch((e) => ctx.toast(`Settings not saved: ${errorText(e)}`));
    },
    notice: () => {},
    openTab: () => {},
    collapse: () => {},
  };

  // The pages, in the order of their tabs.
  const playing = new PlayingPage(ctx);
  const timer = new TimerPage(ctx);
  const shelf = new ShelfPage(ctx);
  const meeting = new MeetingPage(ctx);
  const settingsPage = new SettingsPage(ctx, {
    micStatus: () => meeting.state.mic,
    calendarState: () => ({
      events: meeting.state.events.filter((m) => m.end > Date.now()).length,
      error: meeting.state.calendarError,
    }),
    reloadCalendar: meeting.loadCalendar,
    applyTheme: () => applyTheme(),
  });
  const notes = new NotesPage(ctx, {
    mic: () => {
      const status = meeting.state.mic;
      return { inCall: inCall(status), status, tone: micTone(status)[1] };
    },
    micToggle: () => meeting.toggleMic(),
  });
  let wasInCall = false;
  meeting.onChange = () => {
    settingsPage.render();
    notes.refreshPrompterMic();
    const call = inCall(meeting.state.mic);
    if (call !== wasInCall) {
      wasInCall = call;
      notes.offerNotesForCall(call);
    }
  };
  const ai = new AiPage(ctx);
  settingsPage.keyStatus = ai.state.keys;
  settingsPage.refreshAi = (force) => void ai.refresh(force);
  settingsPage.forgetSpend = (provider) => ai.forgetSpend(provider);
  const pages: Page[] = [playing, timer, shelf, meeting, notes, ai, settingsPage];
  const earbuds = new EarbudsCard(ctx);

  document.body.innerHTML = buildIslandMarkup(pages);
  if (backend.kind === "mock") {
    const note = document.createElement("div");
    note.className = "mock-note";
    note.textContent = `${PRODUCT_NAME} browser preview · fake data · the real app runs on the Linux desktop`;
    document.body.append(note);
  }

  const island = new Island(ctx, pages, [earbuds]);
  Object.assign(ctx, {
    render: island.render,
    toast: island.toast,
    notice: island.notice,
    openTab: island.openTab,
    collapse: island.collapse,
  });
  if (backend.kind === "mock") {
    // The preview's handle for demos and tests; the desktop app has no such thing.
    Object.assign((window as unknown as { __vorlinPreview: object }).__vorlinPreview, {
      ctx,
      island,
      meeting,
      playing,
      timer,
      notes,
      earbuds,
      ai,
    });
  }

  let colors: WindowsColors | null = null;
  const stage = document.getElementById("stage")!;
  const applyTheme = () => {
    const s = ctx.settings;
    const drawn = drawnTheme(s.theme, colors);
    if (s.theme === "system" && colors && isHexColour(colors.accent)) {
      root.style.setProperty("--brand", colors.accent);
      root.style.setProperty("--on-brand", contrastText(colors.accent));
    } else if (s.theme !== "system") {
      root.style.removeProperty("--brand");
      root.style.removeProperty("--on-brand");
    }
    root.dataset.theme = drawn;
    root.dataset.tone = toneOf(drawn);
    stage.style.setProperty("--z", String(sizeScale(s.size)));
    island.applyVisibility();
    const now = Date.now();
    for (const p of pages) p.render(now);
    earbuds.render();
    island.render();
  };

  island.wire();
  for (const p of pages) p.wire();
  earbuds.wire();
  backend.call("platform_info").then(
    (info) => {
      settingsPage.captureHiding = info.captureHiding;
      // Through XWayland the island sees X11 windows only.
      settingsPage.fullscreenBlind = info.session === "wayland" && info.display === "x11";
      settingsPage.waylandSession = info.session === "wayland";
      notes.captureHiding = info.captureHiding;
      settingsPage.render();
      notes.render();
    },
    () => {},
  );
  backend.call("desktop_shortcuts_status").then(
    (ds) => {
      settingsPage.desktopShortcuts = ds;
      settingsPage.render();
    },
    () => {},
  );
  backend.call("ai_statusline_command").then(
    (c) => (settingsPage.statuslineCommand = c),
    () => {},
  );

  const desktop = {
    events: {
      "windows-colors": (c: WindowsColors | null) => {
        colors = c;
        if (ctx.settings.theme === "system") applyTheme();
      },
    } satisfies Partial<Handlers>,
  };
  // Every event of the contract has its handler here: one without is a type error.
  const parts = [island, playing, timer, shelf, meeting, notes, ai, settingsPage, earbuds, stores, desktop] as const;
  const everyEventHandled: Unhandled<typeof parts> extends never ? true : { unhandled: Unhandled<typeof parts> } = true;
  void everyEventHandled;
  for (const p of parts) if (p !== stores && "events" in p) subscribe(backend, p.events);

  settingsPage.showSection("general");
  applyTheme();
  // The other views' first layout waits until the idle pill is on the screen.
  requestAnimationFrame(() => setTimeout(() => root.classList.add("views-ready")));

  // The stored shortcuts and microphone scope go to the back end; answers are not awaited.
  const report = (e: unknown) => console.warn(errorText(e));
  if (settings.hotkey.vk !== 0) backend.call("mic_set_hotkey", settings.hotkey).catch(report);
  backend.call("mic_set_all_devices", { all: settings.muteAllMics }).catch(report);
  if (settings.notes.hotkey.vk !== 0) backend.call("notes_set_hotkey", settings.notes.hotkey).catch(report);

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
