// The real island under Xvfb and openbox, driven through its own web view.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";

import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { activate, EXE, Island, islandWindow, newHome, spawn, waitFor, windowAppears, x } from "./harness.mjs";

/** The pid of the web process of the island `pid`, or null between two. */
function webProcessOf(pid) {
  try {
    return x("pgrep", "-P", String(pid), "-f", "WebKitWebProcess").trim().split("\n")[0];
  } catch {
    return null;
  }
}

describe("the island window", () => {
  let island;
  before(async () => {
    island = await Island.start();
  });
  after(() => island?.stop());

  it("sits at the top centre of the work area with its first size, above other windows", async () => {
    const w = await waitFor(() => island.xwindow(), "the island window");
    assert.deepEqual([w.x, w.y, w.width, w.height], [(1920 - 180) / 2, 0, 180, 74]);
    const state = x("xprop", "-id", w.id, "_NET_WM_STATE");
    for (const s of ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"]) {
      assert.match(state, new RegExp(s));
    }
    await island.screenshot("island-idle.png");
  });

  it("starts without a GTK or GLib warning", () => {
    assert.doesNotMatch(island.stderr(), /(Gtk|Gdk|GLib|GLib-GObject|GLib-GIO|vorlin)-(CRITICAL|WARNING)/);
  });

  it("runs its page without JavaScriptCore's compilers (the web process's memory stays flat)", () => {
    const web = webProcessOf(island.pid);
    const environ = readFileSync(`/proc/${web}/environ`, "utf8").split("\0");
    assert.ok(environ.includes("JSC_useJIT=false"), environ.filter((e) => e.startsWith("JSC")).join(" "));
  });

  it("keeps its web process's memory over many changes of view", async () => {
    // The island folds from the call's compact line to the idle pill and back, as a mute press
    // makes it: every change reaches the style of everything on the page (each kept 0.7 MB once).
    const web = webProcessOf(island.pid);
    const pss = () => Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${web}/smaps_rollup`, "utf8"))[1]) / 1024;
    const fold = (n) =>
      island.script(
        `const base = { hasMic: true, muted: false, inUse: false, apps: [], device: "Mic", allDevices: true,
           hotkey: "Win+Shift+A", hotkeyOk: true, hotkeyVia: "x11", restoredAfterCrash: false, leaky: [] };
         const island = document.getElementById("island");
         const views = new Set();
         for (let i = 0; i < arguments[0]; i++) {
           window.__vorlin.emit("mic", { ...base, muted: i % 2 === 0, mutedByUs: i % 2 === 0 });
           if (i < 4) views.add(island.dataset.view + " " + getComputedStyle(island).width);
           else document.body.getBoundingClientRect();
         }
         return [...views];`,
        n,
      );
    assert.equal((await fold(400)).length, 2, "the island changes its view and size");
    const start = pss();
    await fold(400);
    const grown = pss() - start;
    assert.ok(grown < 25, `the web process grew by ${grown.toFixed(1)} MB over 400 changes of view`);
  });

  it("answers commands from its page and refuses malformed calls", async () => {
    assert.deepEqual(await island.call("platform_info"), {
      ok: true,
      value: { os: "linux", session: "x11", display: "x11", captureHiding: false },
    });
    assert.deepEqual(await island.call("load_json", { name: "settings" }), {
      ok: true,
      value: null,
    });
    // No desktop portal on this bus: no colours, and the island runs all the same.
    assert.deepEqual(await island.call("windows_colors"), {
      ok: true,
      value: null,
    });
    assert.deepEqual(
      await island.call("save_json", {
        name: "settings",
        value: { b: 1, a: [2] },
      }),
      { ok: true, value: null },
    );
    assert.deepEqual(await island.call("load_json", { name: "settings" }), {
      ok: true,
      value: { a: [2], b: 1 },
    });
    const settings = join(island.env.XDG_DATA_HOME, "app.vorlin.desktop", "settings.json");
    assert.equal(readFileSync(settings, "utf8"), '{\n  "a": [\n    2\n  ],\n  "b": 1\n}');

    for (const [cmd, args, error] of [
      ["nope", {}, "command nope not found"],
      [
        "set_island_size",
        { width: -1, height: 5 },
        "invalid args `width` for command `set_island_size`: expected an unsigned 32-bit integer",
      ],
      [
        "set_island_size",
        { width: 1.5, height: 5 },
        "invalid args `width` for command `set_island_size`: expected an unsigned 32-bit integer",
      ],
      ["load_json", { name: "../settings" }, "unknown store"],
      ["media_command", { cmd: "Play" }, "unknown command"],
      ["notes_voice_start", { sentences: [] }, "the script is empty"],
    ]) {
      assert.deepEqual(await island.call(cmd, args), { ok: false, error }, cmd);
    }
    // Names are compared whole: a NUL does not end one (the answer's text ends there).
    assert.equal((await island.call("load_json\u0000x", { name: "settings" })).ok, false);
    const raw = await island.request("POST", `/session/${island.sid}/execute/async`, {
      script: `const done = arguments[0]; const ipc = window.webkit.messageHandlers.ipc;
        Promise.allSettled([ipc.postMessage("x"), ipc.postMessage({cmd: 5}), ipc.postMessage({cmd: "load_json", args: [1]})])
          .then(rs => done(rs.map(r => r.status === "rejected" ? r.reason.message : "answered")));`,
      args: [],
    });
    assert.deepEqual(raw, [
      "a call is an object {cmd, args}",
      "a call is an object {cmd, args}",
      "invalid args for command `load_json`: expected an object",
    ]);
  });

  it("is resized and re-centred on request, within its limits", async () => {
    for (const [w, h, ew, eh] of [
      [10, 10, 40, 20],
      [5000, 5000, 1600, 900],
      [460, 300, 460, 300],
    ]) {
      assert.equal((await island.call("set_island_size", { width: w, height: h })).ok, true);
      const win = await waitFor(() => {
        const g = island.xwindow();
        return g && g.width === ew && g.height === eh ? g : null;
      }, `a ${ew}x${eh} window`);
      assert.equal(win.x, Math.trunc((1920 - ew) / 2));
      assert.equal(win.y, 0);
    }
  });

  it("runs no inline script and never leaves its own origin", async () => {
    const r = await island.request("POST", `/session/${island.sid}/execute/async`, {
      script: `const done = arguments[0];
        const s = document.createElement("script"); s.textContent = "window.__inline = 1"; document.body.append(s);
        const a = document.createElement("a"); a.href = "https://example.invalid/"; document.body.append(a); a.click();
        setTimeout(() => done([window.__inline === undefined, location.href]), 300);`,
      args: [],
    });
    assert.deepEqual(r, [true, "vorlin://app/index.html"]);
  });

  it("hides for the interface and shows again", async () => {
    await island.call("set_island_visible", { on: false });
    await waitFor(() => island.xwindow()?.mapped === false, "hidden");
    await island.call("set_island_visible", { on: true });
    await waitFor(() => island.xwindow()?.mapped === true, "shown");
  });

  it("adds and removes the login start entry", async () => {
    const entry = join(island.env.XDG_CONFIG_HOME, "autostart", "vorlin.desktop");
    assert.deepEqual(await island.call("set_start_with_windows", { on: true }), { ok: true, value: true });
    const text = readFileSync(entry, "utf8");
    assert.match(text, /^Exec="[^"]*\/vorlin"$/m);
    assert.deepEqual(await island.call("set_start_with_windows", { on: false }), { ok: true, value: false });
    assert.equal(existsSync(entry), false);
  });

  it("reports a full-screen window in front, and its end", async () => {
    await island.recordEvents();
    // A window that takes the focus, as a video player would.
    const other = spawn("xmessage", ["-name", "vorlin-fullscreen-test", "full screen"], { stdio: "ignore" });
    try {
      const win = await windowAppears("^vorlin-fullscreen-test$");
      await activate(win);
      x("wmctrl", "-i", "-r", win, "-b", "add,fullscreen");
      await waitFor(
        async () => (await island.events()).some(([n, p]) => n === "fullscreen" && p === true),
        "fullscreen true",
      );
      // "Hide over full-screen apps" is on by default: the island steps aside.
      await waitFor(() => island.xwindow()?.mapped === false, "the island hidden over the full-screen window");
      x("wmctrl", "-i", "-r", win, "-b", "remove,fullscreen");
      await waitFor(
        async () => (await island.events()).some(([n, p]) => n === "fullscreen" && p === false),
        "fullscreen false",
      );
      await waitFor(() => island.xwindow()?.mapped === true, "the island back");
    } finally {
      other.kill();
    }
  });

  it("lets a second copy end at once without disturbing the first", () => {
    const r = spawnSync(EXE, [], {
      env: island.env,
      encoding: "utf8",
      timeout: 10_000,
    });
    assert.equal(r.status, 0);
    assert.equal(r.stdout + r.stderr, "");
    assert.equal(island.alive(), true);
  });

  it("ends with code 0 on quit_app", async () => {
    // The call never answers: the process ends under it.
    await island.call("quit_app").catch(() => {});
    assert.equal(await island.exitCode(), 0);
    // Resized, hidden, shown and shaped many times over: still no GTK or GLib warning.
    assert.doesNotMatch(island.stderr(), /(Gtk|Gdk|GLib|GLib-GObject|GLib-GIO)-(CRITICAL|WARNING)/);
  });
});

/** The colour of one screen pixel, as [r, g, b]. */
function pixel(px, py) {
  const out = x("import", "-window", "root", "-crop", `1x1+${px}+${py}`, "-depth", "8", "txt:-");
  return out
    .match(/\((\d+),(\d+),(\d+)/)
    .slice(1, 4)
    .map(Number);
}
const white = ([r, g, b]) => r > 240 && g > 240 && b > 240;

describe("the window's shape", () => {
  let island, below, clicks;
  before(async () => {
    island = await Island.start();
    // A white window under the island, as a browser's tab strip would be, counting its clicks.
    below = spawn("xev", ["-geometry", "1920x400+0+0", "-name", "vorlin-below"], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    clicks = 0;
    below.stdout.on("data", (d) => (clicks += (String(d).match(/^ButtonPress/gm) ?? []).length));
    const id = await windowAppears("^vorlin-below$", "--name");
    await activate(id);
    await waitFor(() => island.xwindow()?.mapped, "the island above it");
    await new Promise((r) => setTimeout(r, 800));
  });
  after(async () => {
    below?.kill();
    await island?.stop();
  });

  it("lets a click in its margin through to the window below", async () => {
    const w = island.xwindow();
    // 20 px under the pill, still inside the island's window
    x("xdotool", "mousemove", String(w.x + w.width / 2), String(w.y + 8 + 26 + 20), "click", "1");
    await waitFor(() => clicks > 0, "the click below");
    assert.equal(await island.script("return document.getElementById('island').dataset.view"), "idle");
    // while a click on the pill itself stays with the island
    x("xdotool", "mousemove", String(w.x + w.width / 2), String(w.y + 8 + 13), "click", "1");
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(clicks, 1);
    x("xdotool", "mousemove", "960", "900");
  });

  it("draws its body where its shape says, at every size", async () => {
    // Under a compositor the body's edges are seen as drawn: a point just inside the shape's
    // sides is the body's dark, one just outside is the white below (or the shadow's grey).
    const dark = ([r, g, b]) => r < 60 && g < 60 && b < 60;
    const comp = spawn("xcompmgr", [], { stdio: "ignore" });
    try {
      for (const size of ["small", "large", "medium"]) {
        // The choice's click opens the panel; the pointer passing over the island and leaving
        // it folds it again.
        await island.script(`document.querySelector('[data-choice="size"] [data-value="${size}"]').click()`);
        await waitFor(async () => (await island.view()) === "expanded", "the panel");
        const w = island.xwindow();
        x("xdotool", "mousemove", String(w.x + w.width / 2), String(w.y + 16));
        await waitFor(() => island.script("return document.getElementById('island').matches(':hover')"), "hovered");
        x("xdotool", "mousemove", "960", "900");
        await waitFor(async () => (await island.view()) === "idle", "the idle pill");
        const edges = await waitFor(async () => {
          await island.settled();
          const w = island.xwindow();
          const [z, bw, bh] = await island.script(`const s = getComputedStyle(document.getElementById("island"));
            return [parseFloat(document.getElementById("stage").style.getPropertyValue("--z")) || 1,
              parseFloat(s.getPropertyValue("--w")), parseFloat(s.getPropertyValue("--h"))];`);
          if (w?.width !== Math.ceil((bw + 56) * z)) return null; // the window still to change
          const left = w.x + (w.width - bw * z) / 2,
            right = left + bw * z,
            y = w.y + (8 + bh / 2) * z;
          return { y: Math.round(y), inside: [left + 4, right - 5], outside: [left - 5, right + 4] };
        }, `the window at ${size}`);
        await waitFor(
          () =>
            edges.inside.every((px) => dark(pixel(Math.round(px), edges.y))) &&
            edges.outside.every((px) => !dark(pixel(Math.round(px), edges.y))),
          `the body drawn in its shape at ${size}`,
        );
      }
    } finally {
      comp.kill();
    }
  });

  it("without a compositor shows what is below outside its body, and follows one coming and going", async () => {
    const w = island.xwindow();
    const margin = () => pixel(w.x + 4, w.y + 30); // inside the window, left of the pill
    const underPill = () => pixel(w.x + w.width / 2, w.y + 8 + 26 + 6); // where the shadow falls
    await waitFor(() => white(margin()) && white(underPill()), "the window cut to the body");
    const comp = spawn("xcompmgr", [], { stdio: "ignore" });
    try {
      // With a compositor the margins are transparent: the shadow is drawn there.
      await waitFor(() => !white(underPill()), "the shadow under the pill");
    } finally {
      comp.kill();
    }
    await waitFor(() => white(margin()) && white(underPill()), "the window cut to the body again");
  });
});

describe("no sound server", () => {
  let island;
  before(async () => {
    island = await Island.start({ PULSE_SERVER: "unix:/nonexistent/pulse.sock" });
  });
  after(() => island?.stop());

  it("says on the Meeting page that it cannot reach the sound server, and that there is no microphone on a press", async () => {
    const text = (sel) => island.script("return document.querySelector(arguments[0]).textContent", sel);
    await waitFor(async () => (await text(".mt-state")) === "Can't reach the sound server", "the heading");
    assert.equal(await text(".mt-apps"), "Check that the sound server is running");
    await island.script("document.querySelector('.mic-big').click()");
    await waitFor(async () => (await text(".n-title")) === "No microphone found", "the notice");
  });
});

describe("a store that cannot be read", () => {
  let island;
  before(async () => {
    // A file where the data folder should be: every store command fails.
    const home = newHome();
    mkdirSync(join(home, "data"), { recursive: true });
    writeFileSync(join(home, "data", "app.vorlin.desktop"), "not a folder");
    island = await Island.start({}, home);
  });
  after(() => island?.stop());

  it("starts with the defaults, says why, and still opens", async () => {
    const load = await island.call("load_json", { name: "settings" });
    assert.equal(load.ok, false);
    await waitFor(
      async () =>
        (await island.script("return document.querySelector('.n-title').textContent")) === "Settings could not be read",
      "the notice",
    );
    assert.match(await island.script("return document.querySelector('.n-sub').textContent"), /Using the defaults/);
    // The first click closes the notice, the next opens the panel.
    await island.script("document.getElementById('island').click()");
    await island.script("document.getElementById('island').click()");
    await waitFor(
      async () => (await island.script("return document.getElementById('island').dataset.view")) === "expanded",
      "the panel open",
    );
  });
});

describe("a damaged settings file", () => {
  let island, folder;
  before(async () => {
    const home = newHome();
    folder = join(home, "data", "app.vorlin.desktop");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "settings.json"), '{"calendarUrl": "https://cal.example/secret.ics", oops');
    island = await Island.start({}, home);
  });
  after(() => island?.stop());

  it("is kept aside with a notice that says where, before anything is saved over it", async () => {
    const kept = join(folder, "settings.json.broken");
    await waitFor(
      async () => (await island.script("return document.querySelector('.n-sub').textContent")) === kept,
      "the notice",
    );
    assert.equal(readFileSync(kept, "utf8"), '{"calendarUrl": "https://cal.example/secret.ics", oops');
    assert.equal(existsSync(join(folder, "settings.json")), false);
  });
});

// Without WebDriver, whose session ends with the web process: the island is run as a user runs it
// and seen from outside, the way a user sees it.
describe("a web process that ends under the island", () => {
  let app;
  let said = "";
  before(() => {
    const home = newHome();
    const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: join(home, "run") };
    mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
    app = spawn(EXE, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    app.stderr.on("data", (d) => (said += d));
  });
  after(async () => {
    app.kill("SIGTERM");
    await new Promise((r) => (app.exitCode !== null ? r() : app.once("exit", r)));
  });

  const webProcess = () => webProcessOf(app.pid);
  /** Kills the web process once its page is up (WebKitGTK ends the whole app when one dies during
   * its own start: nothing the island can catch), and waits for the island to start another. */
  const crash = async () => {
    const web = await waitFor(webProcess, "the web process");
    process.kill(Number(web), "SIGKILL");
    await waitFor(() => webProcess() !== web && webProcess(), "another web process");
  };

  /** The pointer over the pill opens the panel (the window grows), and leaving it closes it. The
   * window is there before its page has loaded: the pointer comes again until the page answers. */
  const opensOnHover = async () => {
    const idle = await waitFor(() => islandWindow()?.mapped && islandWindow(), "the island");
    await waitFor(async () => {
      x("xdotool", "mousemove", String(idle.x + idle.width / 2), String(idle.y + 8 + 13));
      const grew = await waitFor(() => islandWindow().height > idle.height, "the panel", 1000).catch(() => false);
      if (!grew) x("xdotool", "mousemove", "960", "900");
      return grew;
    }, "the panel");
    x("xdotool", "mousemove", "960", "900");
    await waitFor(() => islandWindow().height === idle.height, "the panel closed");
  };

  it("loads the interface again, which answers the user as before", async () => {
    await opensOnHover();
    await crash();
    await opensOnHover();
    assert.match(said, /the interface's web process crashed; loading the interface again/);
  });

  it("is not started over and over when it keeps ending", async () => {
    await crash();
    await opensOnHover();
    await crash();
    await opensOnHover();
    process.kill(Number(webProcess()), "SIGKILL");
    await waitFor(() => /it is not started again/.test(said), "the island giving up");
    assert.equal(said.match(/loading the interface again/g).length, 3);
    assert.equal(app.exitCode, null);
  });
});

describe("a large shelf with paths that are not there now", () => {
  let island, folder, home, files;
  const stored = () => JSON.parse(readFileSync(join(folder, "shelf.json"), "utf8"));
  const drop = (paths) =>
    island.script("window.__vorlin.emit('file-drag', { type: 'drop', paths: arguments[0] })", paths);
  before(async () => {
    home = newHome();
    folder = join(home, "data", "app.vorlin.desktop");
    files = join(home, "files");
    mkdirSync(folder, { recursive: true });
    mkdirSync(files, { recursive: true });
    // 300 parked paths: every other one on a drive that is not mounted at this start.
    const paths = Array.from({ length: 300 }, (_, i) =>
      i % 2 ? join(home, "usb", `away-${i}.pdf`) : join(files, `here-${i}.txt`),
    );
    for (const p of paths.filter((p) => p.startsWith(files))) writeFileSync(p, "x");
    writeFileSync(join(folder, "shelf.json"), JSON.stringify(paths));
    island = await Island.start({}, home);
  });
  after(() => island?.stop());

  it("keeps every stored path, shows the absent ones as unavailable, and takes a drop after them", async () => {
    await waitFor(
      async () => (await island.script("return document.querySelectorAll('.tile[data-index]').length")) === 300,
      "every tile",
    );
    assert.equal(await island.script("return document.querySelectorAll('.tile.missing').length"), 150);
    assert.equal(stored().length, 300);
    writeFileSync(join(files, "new.txt"), "x");
    await drop([join(files, "new.txt")]);
    await waitFor(() => stored().length === 301, "the drop stored");
    assert.equal(stored()[300], join(files, "new.txt"));
    assert.equal(stored()[1], join(home, "usb", "away-1.pdf"), "an absent path stays in its place");
  });

  it("says so when a drop would go past what the shelf holds, and keeps what fits", async () => {
    const many = Array.from({ length: 250 }, (_, i) => join(files, `more-${i}.txt`));
    for (const p of many) writeFileSync(p, "x");
    await drop(many);
    await waitFor(() => stored().length === 500, "the shelf filled");
    await waitFor(
      async () =>
        // A toast in the panel, a short notice outside it.
        /The shelf holds 500 items: 51 were not added/.test(
          await island.script(
            "return document.querySelector('.n-title').textContent + ' ' + document.getElementById('toast').textContent",
          ),
        ),
      "the notice",
    );
  });

  it("after a restart, still has every path, and brings back one whose drive came back", async () => {
    await island.stop();
    mkdirSync(join(home, "usb"), { recursive: true });
    writeFileSync(join(home, "usb", "away-1.pdf"), "x");
    island = await Island.start({}, home);
    await waitFor(
      async () => (await island.script("return document.querySelectorAll('.tile[data-index]').length")) === 500,
      "every tile",
    );
    assert.equal(await island.script("return document.querySelectorAll('.tile.missing').length"), 149);
    assert.equal(stored().length, 500);
  });
});
