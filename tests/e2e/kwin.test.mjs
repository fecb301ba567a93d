// The island on KDE Plasma's compositor (headless KWin): a layer surface at the top centre, and
// full screen learnt from KDE's window management list, which KWin offers only to a program
// whose desktop entry asks for it.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { EXE, Island, spawn, startKwin, userWindow, waitFor } from "./harness.mjs";

describe("the island on KWin", () => {
  let kwin, island;
  before(async () => {
    kwin = await startKwin(EXE);
    island = await Island.onWayland(kwin.socket);
  });
  after(async () => {
    await island?.stop();
    await kwin?.stop();
  });

  it("is a layer surface at the top centre, and stays centred as its window grows and shrinks", async () => {
    assert.deepEqual(await island.call("platform_info"), {
      ok: true,
      value: { os: "linux", session: "wayland", display: "layer-shell", captureHiding: false },
    });
    for (const [width, height] of [
      [180, 74],
      [516, 348],
      [180, 74],
    ]) {
      await island.call("set_island_size", { width, height });
      let seen = [];
      const placed = async () => {
        seen = (await kwin.windows()).filter((w) => w.name === "vorlin");
        return seen.length === 1 && seen[0].width === width && seen[0].height === height;
      };
      await waitFor(placed, `the island at ${width}x${height}`).catch(() => assert.fail(JSON.stringify(seen)));
      assert.deepEqual([seen[0].x + width / 2, seen[0].y], [960, 0]);
    }
  });

  it("leaves the keyboard with the user's window until a click into its own field, and gets it back", async () => {
    // KWin focuses the user's window as it opens.
    const app = userWindow({ GDK_BACKEND: "wayland", WAYLAND_DISPLAY: kwin.socket });
    const typed = () => app.typed();
    const input = kwin.input();
    try {
      const editor = await waitFor(async () => (await kwin.windows()).find((w) => w.name !== "vorlin"), "the window");
      const inEditor = `move ${Math.round(editor.x + editor.width / 2)} ${Math.round(editor.y + editor.height / 2)}`;
      await input.do(inEditor, "click", "type before");
      await waitFor(() => typed().includes("before"), "typing reaching the window");
      await island.script("document.getElementById('island').click()");
      await waitFor(async () => (await island.view()) === "expanded", "the panel");
      await input.do("type during");
      await waitFor(() => typed().includes("beforeduring"), "typing still reaching the window");

      // A click into the island's own field (a script's title): KWin gives it the keyboard.
      await island.script("document.querySelector('.tab[data-page=\"notes\"]').click()");
      await island.clickOnLayer(input, ".nt-title");
      await island.script("document.querySelector('.nt-title').select()");
      await input.do("type agenda");
      await waitFor(
        async () => (await island.script("return document.querySelector('.nt-title').value")) === "agenda",
        "typing reaching the island's field",
      );
      // A click back into the user's window gives the keyboard back.
      await input.do(inEditor, "click", "type after");
      // (The click put the window's cursor where it landed: the letters arrive there.)
      const last = () => typed().trim().split("\n").at(-1);
      await waitFor(() => last().length === "beforeduringafter".length, "typing back in the window");
      assert.deepEqual([...last()].sort(), [..."beforeduringafter"].sort());
      assert.equal(await island.script("return document.querySelector('.nt-title').value"), "agenda");
    } finally {
      input.end();
      app.kill();
    }
  });

  it("learns when a Wayland window in front goes full screen, and steps aside until it leaves it", async () => {
    await island.recordEvents();
    // Another application's window, native to Wayland, which goes full screen and back by itself
    // (KWin has no command line for it).
    const app = spawn(
      "/usr/bin/python3",
      [
        "-c",
        "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, GLib; " +
          "w = Gtk.Window(title='Presentation'); w.show_all(); w.present(); " +
          "GLib.timeout_add(1500, w.fullscreen); GLib.timeout_add(4000, w.unfullscreen); Gtk.main()",
      ],
      { env: { ...process.env, GDK_BACKEND: "wayland", WAYLAND_DISPLAY: kwin.socket }, stdio: "ignore" },
    );
    const fullscreen = async () => (await island.events()).filter(([n]) => n === "fullscreen").map(([, p]) => p);
    try {
      const shown = async () => (await kwin.windows()).some((w) => w.name === "vorlin");
      await waitFor(async () => (await fullscreen()).at(-1) === true, "full screen reported");
      await waitFor(async () => !(await shown()), "the island stepping aside");
      await waitFor(async () => (await fullscreen()).at(-1) === false, "its end reported");
      await waitFor(shown, "the island back");
      assert.deepEqual(await fullscreen(), [true, false]);
    } finally {
      app.kill();
    }
  });
});
