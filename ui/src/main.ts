// Start-up of the interface. The order matters: no animation on the first frames,
// subscriptions before the first state arrives, the shelf described once the island exists.
import { chooseBackend } from "./backend/choose";
import { errorText, type ShelfItem, type WindowsColors } from "./backend/types";
import type { InterfaceContext } from "./context";
import { buildIslandMarkup, wireIsland } from "./island";
import { PRODUCT_NAME } from "./product";
import { THEME_IDS } from "./settings";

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
  let shelf: ShelfItem[] = [];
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
  const island = wireIsland(ctx, () => shelf.length);
  ctx.render = island.render;
  ctx.toast = island.toast;

  // The theme's palette; the full set of themes draws from this attribute.
  root.dataset.theme = THEME_IDS.includes(settings.theme) ? settings.theme : "black";

  let colors: WindowsColors | null = null;
  backend.onWindowsColors((c) => {
    colors = c;
    root.dataset.systemDark = colors ? String(colors.dark) : "";
  });

  ctx.render();

  // The stored shortcuts and microphone scope go to the back end; answers are not awaited.
  const report = (e: unknown) => console.warn(errorText(e));
  if (settings.hotkey.vk !== 0) backend.micSetHotkey(settings.hotkey).catch(report);
  backend.micSetAllDevices(settings.muteAllMics).catch(report);
  if (settings.notes.hotkey.vk !== 0) backend.notesSetHotkey(settings.notes.hotkey).catch(report);

  const paths = await backend.loadShelf();
  if (paths.length > 0) {
    try {
      shelf = await backend.describeFiles(paths);
      if (shelf.length < paths.length) await backend.saveShelf(shelf.map((i) => i.path));
    } catch (e) {
      report(e);
    }
  }
  ctx.render();

  requestAnimationFrame(() => root.classList.add("ready"));
}

start().catch((e) => console.error("start failed:", errorText(e)));
