// The island inside a real GNOME Shell session (see gnome.mjs), used with the compositor's own
// pointer and keyboard: the keys stay with the user's windows until a click into the island.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { ARTIFACTS, Island, newHome, spawn, waitFor, x } from "./harness.mjs";
import { execFileSync } from "node:child_process";
import { HAS_GNOME_SHELL, startGnomeShell } from "./gnome.mjs";

const skip = HAS_GNOME_SHELL ? false : "GNOME Shell is not installed";

/** A maximised window of the user's, on `backend` ("wayland" or "x11"): a text field over its
 * whole content that reports what it holds ("text …") and each press ("press X Y", screen
 * coordinates). */
function usersWindow(shell, backend) {
  const title = `Editor on ${backend}`;
  const app = spawn(
    "/usr/bin/python3",
    [
      "-u",
      "-c",
      "import gi, sys; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk; " +
        `w = Gtk.Window(title='${title}'); e = Gtk.TextView(); w.add(e); ` +
        "e.get_buffer().connect('changed', lambda b: print('text', b.props.text)); " +
        "e.connect('button-press-event', lambda v, ev: print('press', int(ev.x_root), int(ev.y_root)) and False); " +
        "w.maximize(); w.connect('map-event', lambda *a: w.maximize()); w.show_all(); w.present(); Gtk.main()",
    ],
    { env: { ...process.env, ...shell.env, GDK_BACKEND: backend }, stdio: ["ignore", "pipe", "ignore"] },
  );
  let said = "";
  app.stdout.on("data", (d) => (said += d));
  return {
    title,
    said: () => said,
    typed: () => [...said.matchAll(/^text (.*)$/gm)].map((m) => m[1]).pop() ?? "",
    presses: () => [...said.matchAll(/^press (\d+) (\d+)$/gm)].length,
    kill: () => app.kill(),
  };
}

const viewOf = (island) => island.script("return document.getElementById('island').dataset.view");

describe("the island in GNOME Shell", { skip }, () => {
  let shell;
  let island;
  // GNOME's settings (its custom shortcuts) through GNOME's own dconf, and the runtime folder
  // GNOME's shortcuts start `vorlin --toggle-mute` with.
  const islandEnv = () => ({
    ...shell.env,
    XDG_CONFIG_HOME: shell.configHome,
    XDG_RUNTIME_DIR: join(shell.env.WAYLAND_DISPLAY, ".."),
    GSETTINGS_BACKEND: null,
  });
  before(async () => {
    shell = await startGnomeShell();
    island = await Island.start(islandEnv());
  });
  after(async () => {
    await island?.stop();
    await shell?.stop();
  });
  // The compositor's picture, once the island's body is at rest (the screen shows its window
  // at a new size a frame before the page has drawn into it).
  const shoot = async (name) => {
    await island.settled();
    mkdirSync(join(ARTIFACTS, "gnome"), { recursive: true });
    shell.screenshot(join(ARTIFACTS, "gnome", name));
  };
  const islandOnScreen = () => shell.windows().find((w) => w.wmClass === "Vorlin");
  const idleIsland = () =>
    waitFor(() => {
      const w = islandOnScreen();
      return w?.width < 200 && w;
    }, "the idle island");

  // Mutter 43 gives a click anywhere in the island's X window to the island's surface, inside
  // its input shape or not: XWayland then gives it to the X window below the spot, if any.
  // Either way the keys stay with the user's window.
  it("leaves the keys with the user's window at a click beside it, and when a window closes", async () => {
    for (const backend of ["wayland", "x11"]) {
      const app = usersWindow(shell, backend);
      // XWayland gives a click outside the input shape to the X window below. (Over a Wayland
      // window, mutter 48 gave it that window in some runs only: not counted on yet.)
      const clickPasses = backend === "x11";
      try {
        await waitFor(() => {
          const w = shell.windows().find((w) => w.title === app.title);
          return w && w.y === 32 && w.width === 1920 && w.focused;
        }, `${app.title} maximised and focused`).catch((e) =>
          assert.fail(`${e.message}: ${JSON.stringify(shell.windows())}`),
        );
        // Used once (the panel opened and folded): mutter 43 takes its input region back from
        // an XWayland window at its next frame. (Not on 48: there the panel does not yet fold
        // when the pointer leaves it onto a Wayland window, as XWayland tells X nothing of it.)
        if (shell.major < 48) {
          const idle = await idleIsland();
          await shell.glide(idle.x + idle.width / 2, idle.y + 20);
          await waitFor(async () => (await viewOf(island)) === "expanded", `${backend}: the panel open`).catch((e) => {
            const [x, y] = shell.evaluate("global.get_pointer()");
            assert.fail(
              `${e.message}: the island at ${JSON.stringify(idle)}, the pointer at ${x},${y} over ${JSON.stringify(shell.pickAt(x, y))}`,
            );
          });
          await shell.glide(960, 700);
          await waitFor(async () => (await viewOf(island)) !== "expanded", `${backend}: the panel folded`);
        }
        const pill = await idleIsland();
        // Beside the pill, in the room its window keeps for the shadow (here the text just below
        // the maximised window's title bar).
        const beside = { x: pill.x + pill.width - 8, y: pill.y + pill.height - 8 };
        const presses = app.presses();
        await shell.click(beside.x, beside.y);
        if (clickPasses) await waitFor(() => app.presses() > presses, `${backend}: the click reaching the window`);
        assert.ok(shell.windows().find((w) => w.title === app.title)?.focused, `${backend}: the window kept the focus`);
        // (Typed until it shows: the first keys of mutter's keyboard for tests may go nowhere.)
        await waitFor(async () => {
          await shell.keys("press 0x61", "release 0x61");
          return app.typed().includes("a");
        }, `${backend}: the typing reaching it`);
        await shoot(`beside-the-island-${backend}.png`);
      } finally {
        app.kill();
      }
      // The window the user closed leaves the keys to another of theirs, never to the island.
      await waitFor(() => !shell.windows().some((w) => w.title === app.title), `${backend}: the window closed`);
      assert.equal(islandOnScreen().focused, false, "the island took the focus from a closed window");
      await shell.glide(960, 900);
    }
    // A click into the island (its body: 8 px below its window's top, 26 high) gives it the keys.
    const pill = await idleIsland();
    await shell.click(pill.x + pill.width / 2, pill.y + 20);
    await waitFor(() => islandOnScreen()?.focused, "the island focused by a click into it");
  });

  it("mutes with Super+Shift+A in a Wayland window once a first start added it to GNOME, and Undo takes it away", async (t) => {
    // From GNOME 48 the portal binds the shortcuts (after GNOME's own dialog), and the island
    // adds none to GNOME's list.
    if (shell.major >= 48) return t.skip("GNOME 48's portal binds the shortcuts");
    const muted = () => x("pactl", "get-source-mute", "mic_usb").trim() === "Mute: yes";
    x("pactl", "set-source-mute", "mic_usb", "0");
    const customShortcuts = () =>
      execFileSync("gsettings", ["get", "org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"], {
        env: { ...process.env, ...shell.env, XDG_CONFIG_HOME: shell.configHome },
        encoding: "utf8",
      }).trim();
    await island.stop();
    island = await Island.start(islandEnv(), newHome()); // a first start: an empty data folder
    const notice = () =>
      island.script(`return document.getElementById('island').dataset.view === 'notice'
        ? document.querySelector('.n-title').textContent + ' / ' + document.querySelector('.n-sub').textContent : ''`);
    assert.equal(
      await waitFor(() => notice(), "the notice"),
      "Mute in every app / Super+Shift+A is now a GNOME shortcut",
    );
    assert.match(customShortcuts(), /vorlin/);
    const app = usersWindow(shell, "wayland");
    try {
      await waitFor(() => shell.windows().find((w) => w.title === app.title)?.focused, "the Wayland window focused");
      await shell.keys(
        "press 0xffeb",
        "press 0xffe1",
        "press 0x61",
        "release 0x61",
        "release 0xffe1",
        "release 0xffeb",
      );
      await waitFor(muted, "muted by GNOME's shortcut");
      await waitFor(async () => (await island.call("mic_status")).value.mutedByUs === true, "the island saying muted");
      assert.equal(muted(), true, "muted once, not muted and unmuted again");
    } finally {
      app.kill();
      x("pactl", "set-source-mute", "mic_usb", "0");
    }
    // Taken away from Settings, then another first start, and Undo on its notice.
    assert.equal((await island.call("desktop_shortcuts_remove")).ok, true);
    await waitFor(() => !/vorlin/.test(customShortcuts()), "GNOME's shortcut removed");
    await island.stop();
    island = await Island.start(islandEnv(), newHome());
    await waitFor(async () => (await notice()).startsWith("Mute in every app"), "the notice again");
    await island.settled();
    const w = await waitFor(async () => {
      const now = islandOnScreen();
      return now?.width === (await island.script("return window.innerWidth")) && now;
    }, "the window at the notice's size");
    const at = await island.script(
      "const r = document.querySelector('.n-act').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]",
    );
    await shell.click(Math.round(w.x + at[0]), Math.round(w.y + at[1]));
    await waitFor(() => !/vorlin/.test(customShortcuts()), "GNOME's shortcut taken away");
  });
});
