// The island on GNOME's compositor (headless mutter): no layer-shell there, so it runs through
// XWayland at the top centre, and says what GNOME does not tell it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";
import { Island, startMutter, userWindow, waitFor } from "./harness.mjs";

const onMutter = (mutter, cmd, ...args) =>
  execFileSync(cmd, args, { env: { ...process.env, ...mutter.env }, encoding: "utf8" });

/** The island's X window on mutter's XWayland, once it has its first width. */
async function placed(mutter) {
  const geometry = () => {
    try {
      const id = onMutter(mutter, "xdotool", "search", "--classname", "^vorlin$")
        .split("\n")
        .find((w) => /"island"/.test(onMutter(mutter, "xprop", "-id", w, "WM_WINDOW_ROLE")));
      const info = onMutter(mutter, "xwininfo", "-id", id);
      const g = (k) => Number(info.match(new RegExp(`${k}:\\s+(-?\\d+)`))[1]);
      return {
        x: g("Absolute upper-left X"),
        y: g("Absolute upper-left Y"),
        width: g("Width"),
        height: g("Height"),
        id,
      };
    } catch {
      return null;
    }
  };
  let seen = null;
  await waitFor(() => (seen = geometry())?.width === 180, "the island's window").catch(() =>
    assert.fail(JSON.stringify(seen)),
  );
  return seen;
}

/** An island on its own mutter (started with `options`) for the suite it is called in. */
function onItsOwnMutter(options, extraEnv = {}) {
  const run = {};
  before(async () => {
    run.mutter = await startMutter(options);
    run.island = await Island.start({ ...run.mutter.env, ...extraEnv });
  });
  after(async () => {
    await run.island?.stop();
    await run.mutter?.stop();
  });
  return run;
}

describe("the island on mutter", () => {
  const run = onItsOwnMutter({}, { GSETTINGS_BACKEND: "keyfile" });

  it("runs through XWayland at the top centre, above other windows", async () => {
    assert.deepEqual(await run.island.call("platform_info"), {
      ok: true,
      value: { os: "linux", session: "wayland", display: "x11", captureHiding: false },
    });
    const seen = await placed(run.mutter);
    assert.deepEqual([seen.x + seen.width / 2, seen.y, seen.height], [960, 0, 74]);
    assert.match(onMutter(run.mutter, "xprop", "-id", seen.id, "_NET_WM_STATE"), /_NET_WM_STATE_ABOVE/);
  });

  it("leaves the keyboard with the user's X11 window, also while the panel is open", async () => {
    // The user's window, focused as a click would.
    const app = userWindow({ ...run.mutter.env, GDK_BACKEND: "x11" });
    const typed = () => app.typed();
    try {
      const id = await waitFor(() => {
        try {
          return onMutter(run.mutter, "xdotool", "search", "--name", "^Editor$").trim().split("\n")[0];
        } catch {
          return null;
        }
      }, "the window");
      onMutter(run.mutter, "xdotool", "windowactivate", "--sync", id);
      onMutter(run.mutter, "xdotool", "type", "before");
      await waitFor(() => typed().includes("before"), "typing reaching the window");
      await run.island.script("document.getElementById('island').click()");
      await waitFor(async () => (await run.island.view()) === "expanded", "the panel");
      onMutter(run.mutter, "xdotool", "type", " during");
      await waitFor(() => typed().includes("before during"), "typing still reaching the window");
    } finally {
      app.kill();
    }
  });

  it("says in Settings that it cannot see full-screen Wayland windows, and offers GNOME's shortcuts", async () => {
    // (The pointer of the test's own X display does not reach mutter's: the page is driven.)
    await run.island.script("document.querySelector('.tab.gear')?.click()");
    await run.island.script("document.querySelector('[data-section=\"meeting\"]')?.click()");
    const shown = (sel) =>
      run.island.script("const e = document.querySelector(arguments[0]); return !!e && !e.hidden;", sel);
    await waitFor(() => shown(".desk-short"), "the offer of GNOME's shortcuts");
    await run.island.script("document.querySelector('[data-section=\"general\"]')?.click()");
    assert.equal(await shown(".fullscreen-hint"), true);
  });
});

describe("the island on mutter with two monitors", () => {
  const run = onItsOwnMutter({ monitors: 2 });

  it("sits at the top centre of one of them", async () => {
    // Side by side: one X screen over both.
    assert.match(onMutter(run.mutter, "xdpyinfo"), /dimensions: +3840x1080 pixels/);
    const seen = await placed(run.mutter);
    assert.ok([960, 1920 + 960].includes(seen.x + seen.width / 2), JSON.stringify(seen));
    assert.equal(seen.y, 0);
  });
});

// 1.5 is one of mutter 43's experimental fractional scales, set as a user would turn them on.
for (const scale of [2, 1.5]) {
  describe(`the island on mutter at scale ${scale}`, () => {
    const run = onItsOwnMutter({ scale });

    it("sits at the top centre of the screen XWayland gives it", async () => {
      const screen = onMutter(run.mutter, "xdpyinfo").match(/dimensions: +(\d+)x(\d+) pixels/);
      const seen = await placed(run.mutter);
      assert.deepEqual([seen.x + seen.width / 2, seen.y], [Number(screen[1]) / 2, 0]);
    });
  });
}
