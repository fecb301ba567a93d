// Start-up of the interface. The order matters: no animation on the first frames,
// subscriptions before the first state arrives, the shelf described once the island exists.
import { chooseBackend } from "./backend/choose";
import { errorText, type WindowsColors } from "./backend/types";
import type { InterfaceContext } from "./context";
import { Island, sizeScale } from "./island";
import { buildIslandMarkup } from "./markup";
import { PRODUCT_NAME } from "./product";
import { MeetingPage } from "./meeting";
import { SettingsPage } from "./settings_page";
import { contrastText, drawnTheme, isHexColour, toneOf } from "./themes";

async function start(): Promise<void> {
  const root = document.documentElement;
  const backend = await chooseBackend();
  root.classList.add(backend.kind === "mock" ? "is-mock" : "is-native");
  if (backend.kind === "mock" && new URLSearchParams(location.search).has("bounds")) {
    root.classList.add("show-bounds");
  }

  document.body.innerHTML = buildIslandMarkup();
  if (backend.kind === "mock") {
    const note = document.createElement("div");
    note.className = "mock-note";
    note.textContent = `${PRODUCT_NAME} browser preview · fake data · the real app runs on the Linux desktop`;
    document.body.append(note);
  }

  const settings = await backend.loadSettings();
  const ctx: InterfaceContext = {
    backend,
    settings,
    render: () => {},
    toast: () => {},
    save: () => {
      backend.saveSettings(ctx.settings).catch(() => {});
    },
    notice: () => {},
    openTab: () => {},
  };
  const island = new Island(ctx);
  if (backend.kind === "mock") {
    // The preview's handle for demos and tests; the desktop app has no such thing.
    Object.assign((window as unknown as { __vorlinPreview: object }).__vorlinPreview, { ctx, island });
  }
  ctx.render = island.render;
  ctx.toast = island.toast;
  ctx.notice = island.notice;
  ctx.openTab = island.openTab;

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
    settingsPage.refresh();
    meetingRefresh();
    island.render();
  };
  let meetingRefresh = () => {};
  const settingsPage = new SettingsPage(ctx, island, applyTheme);
  island.hooks.settingsSection = settingsPage.showSection;
  island.hooks.refreshPage = (page) => page === "settings" && settingsPage.refresh();

  const meeting = new MeetingPage(ctx);
  if (backend.kind === "mock") Object.assign((window as unknown as { __vorlinPreview: object }).__vorlinPreview, { meeting });
  island.hooks.meetingSoon = () => meeting.soon() !== null;
  island.hooks.soonMeeting = () => meeting.soon();
  island.hooks.joinSoon = () => meeting.joinMeeting(meeting.soon());
  island.hooks.checkMeetingStart = () => meeting.checkMeetingStart();
  island.hooksNeedTicks = () => meeting.needsTicks();
  settingsPage.reloadCalendar = meeting.loadCalendar;
  settingsPage.calendarState = () => ({ events: meeting.state.events.filter((m) => m.end > Date.now()).length, error: meeting.state.calendarError });

  island.wire();
  settingsPage.wire();
  meeting.onStatus = (status) => (island.mic = status);
  meeting.wire();
  meetingRefresh = () => meeting.refresh();
  backend.platformInfo().then(
    (info) => {
      settingsPage.captureHiding = info.captureHiding;
      settingsPage.refresh();
    },
    () => {},
  );
  backend.aiStatuslineCommand().then((c) => (settingsPage.statuslineCommand = c), () => {});
  for (const provider of ["anthropic", "openai"]) {
    backend.aiKeyStatus(provider).then((saved) => (settingsPage.keyStatus[provider] = saved), () => {});
  }

  backend.onWindowsColors((c) => {
    colors = c;
    if (ctx.settings.theme === "system") applyTheme();
  });

  settingsPage.showSection("general");
  applyTheme();
  island.renderTimer();

  // The stored shortcuts and microphone scope go to the back end; answers are not awaited.
  const report = (e: unknown) => console.warn(errorText(e));
  if (settings.hotkey.vk !== 0) backend.micSetHotkey(settings.hotkey).catch(report);
  backend.micSetAllDevices(settings.muteAllMics).catch(report);
  if (settings.notes.hotkey.vk !== 0) backend.notesSetHotkey(settings.notes.hotkey).catch(report);

  const paths = await backend.loadShelf();
  if (paths.length > 0) {
    try {
      const items = await backend.describeFiles(paths);
      island.setShelf(items);
      if (items.length < paths.length) await backend.saveShelf(items.map((i) => i.path));
    } catch (e) {
      report(e);
    }
  }
  island.renderShelf();

  requestAnimationFrame(() => root.classList.add("ready"));
}

start().catch((e) => console.error("start failed:", errorText(e)));
