// The island on Wayland desktops: a layer surface of its own where the compositor has layer-shell
// (headless sway here), and a clear refusal where there is neither layer-shell nor X11 (weston).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { EXE, inputDevice, Island, newHome, spawn, startSway, userWindow, waitFor } from "./harness.mjs";

/** The box of the pixels that are not the background in the top rows of the screen. */
function islandBox([width, , px], rows = 400) {
  let left = width,
    right = -1,
    top = -1,
    bottom = -1;
  for (let y = 0; y < rows; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      // The island's body is near black; its shadow only darkens the blue a little. (sway 1.10
      // at a fractional scale shows its own wallpaper instead of the blue, whose darkest edges
      // are (8, 20, 48).)
      if (px[i] < 40 && px[i + 1] < 40 && px[i + 2] < 40) {
        left = Math.min(left, x);
        right = Math.max(right, x);
        if (top < 0) top = y;
        bottom = y;
      }
    }
  }
  return right < 0 ? null : { left, right, top, bottom, centre: (left + right + 1) / 2 };
}

/** A mouse for sway's 1920 × 1080 output, which has none ("move X Y", "click"). */
const virtualPointer = (sway) =>
  inputDevice("wl_pointer", ["1920", "1080"], { ...process.env, WAYLAND_DISPLAY: sway.socket });

describe("the island as a layer surface (sway)", () => {
  let sway, island;
  before(async () => {
    sway = await startSway();
    island = await Island.onWayland(sway.socket);
  });
  after(async () => {
    await island?.stop();
    await sway?.stop();
  });

  it("says where it lives, and sits at the top centre above everything", async () => {
    assert.deepEqual(await island.call("platform_info"), {
      ok: true,
      value: { os: "linux", session: "wayland", display: "layer-shell", captureHiding: false },
    });
    const box = await waitFor(() => islandBox(sway.screenshot()), "the island on the screen");
    assert.equal(box.centre, 960, JSON.stringify(box));
    // At the top edge: the stage's 8 px above the body, whose first row is anti-aliased.
    assert.ok(box.top === 8 || box.top === 9, JSON.stringify(box));
    assert.equal(box.right - box.left + 1, 124, JSON.stringify(box)); // the idle pill
  });

  it("stays above a window that fills the output, and steps aside while one is full screen", async () => {
    await island.recordEvents();
    // Another application's window, native to Wayland, which sway focuses as it opens.
    const app = spawn(
      "/usr/bin/python3",
      [
        "-c",
        "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk; " +
          "w = Gtk.Window(title='Presentation'); w.show_all(); Gtk.main()",
      ],
      { env: { ...process.env, GDK_BACKEND: "wayland", WAYLAND_DISPLAY: sway.socket }, stdio: "ignore" },
    );
    const fullscreen = async () => (await island.events()).filter(([n]) => n === "fullscreen").map(([, p]) => p);
    try {
      await waitFor(() => sway.swaymsg("-t", "get_tree").includes('"Presentation"'), "the window");
      sway.swaymsg("[title=Presentation]", "focus");
      // Tiled, the window fills the output as a maximised one would: the island stays above it.
      await waitFor(() => islandBox(sway.screenshot())?.centre === 960, "the island above the window");
      sway.swaymsg("[title=Presentation]", "fullscreen", "enable");
      await waitFor(async () => (await fullscreen()).at(-1) === true, "full screen reported");
      // It steps aside for the full-screen window (the setting is on by default).
      await waitFor(() => islandBox(sway.screenshot()) === null, "the island hidden");
      sway.swaymsg("[title=Presentation]", "fullscreen", "disable");
      await waitFor(async () => (await fullscreen()).at(-1) === false, "its end reported");
      await waitFor(() => islandBox(sway.screenshot())?.centre === 960, "the island back");
      assert.deepEqual(await fullscreen(), [true, false]);
    } finally {
      app.kill();
    }
  });

  it("stays centred when its window grows and shrinks", async () => {
    for (const [width, height] of [
      [516, 348],
      [180, 74],
    ]) {
      await island.call("set_island_size", { width, height });
      // The web view draws its new size a moment later.
      let box = null;
      await waitFor(() => (box = islandBox(sway.screenshot()))?.centre === 960, `centred at ${width}x${height}`).catch(
        () => assert.fail(`${width}x${height}: ${JSON.stringify(box)}`),
      );
      assert.ok(box.top === 8 || box.top === 9, JSON.stringify(box));
    }
  });

  it("leaves the keyboard with the user's window, and takes it only for a click into its own field", async () => {
    // sway focuses the user's window as it opens.
    const app = userWindow({ GDK_BACKEND: "wayland", WAYLAND_DISPLAY: sway.socket });
    const typed = () => app.typed();
    const pointer = virtualPointer(sway);
    const type = (text) =>
      spawn("wtype", ["-s", "300", text], { env: { ...process.env, WAYLAND_DISPLAY: sway.socket }, stdio: "ignore" });
    try {
      await waitFor(() => sway.swaymsg("-t", "get_tree").includes('"Editor"'), "the window");
      sway.swaymsg("[title=Editor]", "focus");
      type("before");
      await waitFor(() => typed().includes("before"), "typing reaching the window");
      // The island opens its panel (as a hover would); typing still goes where it went.
      await island.script("document.getElementById('island').click()");
      await waitFor(async () => (await island.view()) === "expanded", "the panel");
      type(" during");
      await waitFor(() => typed().includes("before during"), "typing still reaching the window");

      // A click into the island's own text field (the title of a script) gives it the keyboard.
      await island.script("document.querySelector('.tab[data-page=\"notes\"]').click()");
      await island.clickOnLayer(pointer, ".nt-title");
      await island.script("document.querySelector('.nt-title').select()");
      type("Agenda");
      await waitFor(
        async () => (await island.script("return document.querySelector('.nt-title').value")) === "Agenda",
        "typing reaching the island's field",
      );
      // The pointer leaves the island: the keyboard goes back to the user's window.
      await pointer.do("move 960 900");
      type(" after");
      await waitFor(() => typed().includes("before during after"), "typing back in the window");
      assert.equal(await island.script("return document.querySelector('.nt-title').value"), "Agenda");
    } finally {
      pointer.end();
      app.kill();
    }
  });
});

for (const scale of [2, 1.5]) {
  describe(`the layer surface at scale ${scale}`, () => {
    let sway, island;
    before(async () => {
      sway = await startSway({ scale });
      island = await Island.onWayland(sway.socket);
    });
    after(async () => {
      await island?.stop();
      await sway?.stop();
    });

    it("draws the pill at the top centre in the output's own pixels", async () => {
      // The 124 px pill, 8 px below the top edge, on a 1920 px wide output.
      const box = await waitFor(() => {
        const b = islandBox(sway.screenshot());
        return b && Math.abs(b.right - b.left + 1 - 124 * scale) <= 2 ? b : null;
      }, "the island at its scale").catch(() => assert.fail(JSON.stringify(islandBox(sway.screenshot()))));
      assert.ok(Math.abs(box.centre - 960) <= 1, JSON.stringify(box));
      // Its first rows are the body's light edge, which the dark test passes over.
      assert.ok(box.top >= 8 * scale && box.top <= 10 * scale, JSON.stringify(box));
    });
  });
}

describe("the layer surface with a second output", () => {
  let sway, island;
  before(async () => {
    sway = await startSway({ outputs: 2 });
    island = await Island.onWayland(sway.socket);
  });
  after(async () => {
    await island?.stop();
    await sway?.stop();
  });

  it("sits at the top centre of one output, not across both", async () => {
    const shot = sway.screenshot();
    assert.equal(shot[0], 3840); // the two outputs side by side
    const box = await waitFor(() => islandBox(sway.screenshot()), "the island");
    assert.ok(box.centre === 960 || box.centre === 2880, JSON.stringify(box));
    assert.equal(box.right - box.left + 1, 124);
  });
});

describe("a Wayland desktop with neither layer-shell nor X11 (weston)", () => {
  it("ends with a message instead of an ordinary window", async () => {
    const home = newHome("vorlin-weston-");
    const run = join(home, "run");
    mkdirSync(run, { mode: 0o700 });
    const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: run, WAYLAND_DISPLAY: "wayland-vorlin" };
    delete env.DISPLAY;
    const weston = spawn("weston", ["--backend=headless-backend.so", "--socket=wayland-vorlin", "--idle-time=0"], {
      env,
      stdio: "ignore",
    });
    try {
      const { existsSync } = await import("node:fs");
      await waitFor(() => existsSync(join(run, "wayland-vorlin")), "weston");
      const r = spawnSync(EXE, ["--no-tray"], { env, encoding: "utf8", timeout: 30_000 });
      assert.equal(r.status, 1);
      assert.match(r.stderr, /cannot open an X display, and this Wayland desktop offers no layer-shell/);
    } finally {
      weston.kill();
    }
  });
});
