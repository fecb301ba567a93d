// One mute for every microphone: the real island, the real sound server of scripts/test-env.sh
// (mic_usb the default, mic_builtin muted beforehand, mic_tone), X key presses from xdotool.
import assert from "node:assert/strict";
import { spawn as spawnChild, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";

import net from "node:net";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { after, afterEach, before, beforeEach, describe, it } from "node:test";
import { BUILD, EXE, Island, newHome, spawn, startSway, waitFor, x } from "./harness.mjs";

const muted = (source) => x("pactl", "get-source-mute", source).trim() === "Mute: yes";
const mutes = () => ["mic_usb", "mic_builtin", "mic_tone"].map(muted);
const dataDir = (island) => join(island.env.XDG_DATA_HOME, "app.vorlin.desktop");
const status = async (island) => (await island.call("mic_status")).value;

// A command run without blocking this process, which holds the sockets the island must handle.
function spawnAsync(cmd, args, env) {
  return new Promise((resolve) => {
    const child = spawnChild(cmd, args, { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    child.on("close", (status) => resolve({ status, stderr }));
  });
}

function resetSources() {
  x("pactl", "set-default-source", "mic_usb");
  x("pactl", "set-source-mute", "mic_usb", "0");
  x("pactl", "set-source-mute", "mic_tone", "0");
  x("pactl", "set-source-mute", "mic_builtin", "1");
}

describe("the mute shortcut and the mic guard", () => {
  let island;
  beforeEach(resetSources);
  afterEach(async () => {
    await island?.stop();
    resetSources();
  });

  it("records Super+Shift+K in Settings with the real keys, stores it, and mutes with it", async () => {
    island = await Island.start();
    await waitFor(async () => (await status(island)).hotkeyOk, "the shortcut registered");
    const w = island.xwindow();
    x("xdotool", "mousemove", String(w.x + w.width / 2), String(w.y + 20)); // hover opens the panel
    await waitFor(
      async () => (await island.script("return document.getElementById('island').dataset.view")) === "expanded",
      "the panel",
    );
    await waitFor(() => island.xwindow()?.height > 200, "the window grown for the panel");
    await island.clickOn(".tab.gear");
    await island.clickOn('[data-section="meeting"]');
    await waitFor(
      () => island.script("return document.querySelector('.set-sec.on')?.dataset.sec === 'meeting'"),
      "Meeting",
    );
    await island.clickOn(".mic-rec");
    await waitFor(
      () => island.script("return document.querySelector('.mic-rec').classList.contains('recording')"),
      "recording",
    );
    x("xdotool", "key", "super+shift+k");
    await waitFor(async () => (await status(island)).hotkey === "Win+Shift+K", "the new shortcut bound");
    assert.equal((await status(island)).hotkeyOk, true);
    assert.equal((await status(island)).hotkeyVia, "x11");
    assert.match(
      await island.script("return document.querySelector('.mic-state').textContent"),
      /^Works in every app\./,
    );
    const saved = JSON.parse(readFileSync(join(dataDir(island), "settings.json"), "utf8"));
    assert.deepEqual(saved.hotkey, { mods: 12, vk: 75, label: "Win+Shift+K" });
    await waitFor(
      async () => (await island.script("return document.querySelector('.mic-rec').textContent")) === "Super+Shift+K",
      "the recorder showing it",
    );
    x("xdotool", "mousemove", "960", "900");
    x("xdotool", "key", "super+shift+k");
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "every microphone muted by the new shortcut");
    x("xdotool", "key", "super+shift+k");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "microphones back");
  });

  it("mutes every microphone with Super+Shift+A and puts each back with the next press", async () => {
    island = await Island.start();
    await waitFor(async () => (await status(island)).hotkeyOk, "the shortcut registered");
    assert.equal((await status(island)).hotkey, "Win+Shift+A");
    await island.recordEvents();
    x("xdotool", "key", "super+shift+a");
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "every microphone muted");
    await waitFor(async () => (await status(island)).mutedByUs, "the status to say so");
    assert.ok((await island.events()).some(([n]) => n === "mic-hotkey"));
    assert.ok(existsSync(join(dataDir(island), "mic-guard.json")));
    x("xdotool", "key", "super+shift+a");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "microphones back");
    assert.deepEqual(mutes(), [false, true, false]); // the one muted before stays muted
    assert.equal(existsSync(join(dataDir(island), "mic-guard.json")), false);
  });

  it("push to talk: held, the muted microphones are live, its repeats change nothing, let go they are muted again", async () => {
    island = await Island.start();
    assert.deepEqual(await island.call("talk_set_hotkey", { mods: 0, vk: 19, label: "Pause" }), {
      ok: true,
      value: true,
    });
    await waitFor(async () => (await status(island)).talkHotkeyVia === "x11", "push to talk grabbed");
    // Not muted by the island: nothing to open, and it says so once.
    x("xdotool", "key", "Pause");
    await waitFor(
      () =>
        island.script("return document.querySelector('.n-title')?.textContent === 'Push to talk works while muted'"),
      "the notice",
    );
    assert.deepEqual(mutes(), [false, true, false]);
    await island.call("mic_set", { muted: true });
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted");
    await island.recordEvents();

    x("xset", "r", "on"); // the X server repeats a held key
    x("xdotool", "keydown", "Pause");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "live while held");
    assert.equal(muted("mic_builtin"), true, "the one muted before stays muted");
    const compact = () =>
      island.script(
        "const t = document.querySelector('.c-title'); return t && [t.textContent, t.dataset.tone ?? t.className]",
      );
    await waitFor(async () => (await compact())?.[0].startsWith("Live"), "the compact line live");
    assert.match(String((await compact())[1]), /green/);
    // Held past the repeat delay for 2 s: the microphones stay live all along.
    const until = Date.now() + 2000;
    while (Date.now() < until) {
      assert.equal(muted("mic_usb") || muted("mic_tone"), false, "a repeat flickered the microphones");
      await new Promise((r) => setTimeout(r, 50));
    }
    x("xdotool", "keyup", "Pause");
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted again on release");
    await waitFor(async () => (await compact())?.[0].startsWith("Muted"), "the compact line muted");
    const events = (await island.events()).map(([n]) => n);
    assert.equal(events.includes("mic-hotkey"), false, "no flash on each press");
    // The mic statuses of the hold: live once, muted once.
    const talking = (await island.events()).filter(([n]) => n === "mic").map(([, p]) => p.talking);
    assert.deepEqual(
      talking.filter((t, i) => i === 0 || t !== talking[i - 1]),
      [true, false],
    );
    assert.ok(existsSync(join(dataDir(island), "mic-guard.json")), "still muted by the island");
  });

  it("push to talk ends with its own key's release beside the mute on Ctrl+ the same key, and when rebound or cleared while held", async () => {
    island = await Island.start();
    assert.equal((await island.call("mic_set_hotkey", { mods: 2, vk: 19, label: "Ctrl+Pause" })).value, true);
    assert.equal((await island.call("talk_set_hotkey", { mods: 0, vk: 19, label: "Pause" })).value, true);
    await island.call("mic_set", { muted: true });
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted");
    for (let hold = 0; hold < 2; hold++) {
      x("xdotool", "keydown", "Pause");
      await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "live while held");
      x("xdotool", "keyup", "Pause");
      await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted again on release");
    }
    // The mute's own keys still toggle, once a press.
    x("xdotool", "key", "ctrl+Pause");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "unmuted by Ctrl+Pause");
    x("xdotool", "key", "ctrl+Pause");
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted by Ctrl+Pause");
    // Rebound, then cleared, while held: the hold ends before the key comes up.
    for (const [key, next] of [
      ["Pause", { mods: 0, vk: 119, label: "F8" }],
      ["F8", { mods: 0, vk: 0, label: "" }],
    ]) {
      x("xdotool", "keydown", key);
      await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), `live while ${key} is held`);
      await island.call("talk_set_hotkey", next);
      await waitFor(() => muted("mic_usb") && muted("mic_tone"), `muted again as ${key} gave way`);
      x("xdotool", "keyup", key);
    }
    assert.equal((await status(island)).talking, false);
    assert.deepEqual(mutes(), [true, true, true]);
  });

  it("push to talk whose grab the X server breaks while held is muted again at once", async () => {
    island = await Island.start();
    await island.call("talk_set_hotkey", { mods: 0, vk: 19, label: "Pause" });
    await waitFor(async () => (await status(island)).talkHotkeyOk, "push to talk grabbed");
    await island.call("mic_set", { muted: true });
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted");
    // XKB's grab-break action (Ctrl+Alt+KP_Divide with the option), as a desktop's lock screen or
    // a user stuck in a grab uses it.
    x("setxkbmap", "-option", "grab:break_actions");
    try {
      x("xdotool", "keydown", "Pause");
      await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "live while held");
      x("xdotool", "key", "ctrl+alt+KP_Divide");
      await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted again as the grab broke");
      x("xdotool", "keyup", "Pause");
      assert.equal((await status(island)).talking, false);
    } finally {
      x("setxkbmap", "-option", "");
    }
  });

  it("a sound server that restarts while muted: said lost (never muted) while away, every microphone muted as it is back", async () => {
    // A server of the test's own, killed as a crash kills it and started again the same way.
    const dir = join(BUILD, "test-own-pulse");
    mkdirSync(dir, { recursive: true });
    const sock = join(dir, "pulse.sock");
    writeFileSync(
      join(dir, "own.pa"),
      `load-module module-native-protocol-unix auth-anonymous=1 socket=${sock}\n` +
        "load-module module-null-source source_name=own_a description=OwnA\n" +
        "load-module module-null-source source_name=own_b description=OwnB\n" +
        "set-default-source own_a\n",
    );
    const own = (...args) => x("pactl", "-s", `unix:${sock}`, ...args);
    const ownMuted = (s) => {
      try {
        return own("get-source-mute", s).trim() === "Mute: yes";
      } catch {
        return null;
      }
    };
    let server;
    const start = async () => {
      server = spawn(
        "/usr/bin/pulseaudio",
        ["-n", "-F", join(dir, "own.pa"), "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no"],
        { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: "", DISPLAY: "" }, stdio: "ignore" },
      );
      await waitFor(() => ownMuted("own_b") !== null, "the own server");
    };
    await start();
    try {
      island = await Island.start({ PULSE_SERVER: `unix:${sock}` });
      await waitFor(async () => (await status(island)).hasMic, "the microphones");
      await island.call("mic_set", { muted: true });
      await waitFor(() => ownMuted("own_a") && ownMuted("own_b"), "muted");
      const title = () => island.script("return document.querySelector('.c-title')?.textContent ?? ''");
      await waitFor(async () => (await title()).startsWith("Muted"), "the compact line muted");
      server.kill("SIGKILL");
      await waitFor(async () => (await status(island)).serverLost, "the server said lost");
      assert.equal((await status(island)).muted, false);
      assert.equal((await status(island)).mutedByUs, true);
      const line = () =>
        island.script("return [...document.querySelectorAll('.c-title, .c-text')].map((e) => e.textContent)");
      await waitFor(
        async () => JSON.stringify(await line()) === JSON.stringify(["No sound server", "muting when back"]),
        "the compact line",
      );
      await island.screenshot("mic-server-lost.png");
      await new Promise((r) => setTimeout(r, 300));
      await start();
      await waitFor(() => ownMuted("own_a") && ownMuted("own_b"), "muted again as it is back");
      await waitFor(async () => (await title()).startsWith("Muted"), "the compact line muted again");
      assert.equal((await status(island)).serverLost, false);
    } finally {
      await island?.stop();
      island = null;
      server?.kill("SIGKILL");
    }
  });

  it("a kill -9 while push to talk is held puts every microphone back as before the mute", async () => {
    island = await Island.start();
    await island.call("talk_set_hotkey", { mods: 0, vk: 19, label: "Pause" });
    await waitFor(async () => (await status(island)).talkHotkeyOk, "push to talk grabbed");
    await island.call("mic_set", { muted: true });
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted");
    x("xdotool", "keydown", "Pause");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "live while held");
    // The guard's restore is seen as mic_builtin staying muted and the others' marker gone.
    process.kill(island.pid, "SIGKILL");
    await waitFor(() => existsSync(join(dataDir(island), "mic-restored.json")), "the guard restoring", 5000);
    x("xdotool", "keyup", "Pause");
    assert.deepEqual(mutes(), [false, true, false]);
  });

  it("takes the mouse's side buttons for the mute and for push to talk, recorded in Settings", async () => {
    island = await Island.start();
    await waitFor(async () => (await status(island)).hotkeyOk, "the shortcut registered");
    await island.openSettings("meeting");
    await island.clickOn(".talk-rec");
    await waitFor(
      () => island.script("return document.querySelector('.talk-rec').classList.contains('recording')"),
      "recording",
    );
    x("xdotool", "click", "9");
    await waitFor(async () => (await status(island)).talkHotkey === "Mouse Forward", "the forward button recorded");
    assert.equal((await status(island)).talkHotkeyOk, true);
    const stored = JSON.parse(readFileSync(join(dataDir(island), "settings.json"), "utf8"));
    assert.deepEqual(stored.talkHotkey, { mods: 0, vk: 6, label: "Mouse Forward" });
    x("xdotool", "mousemove", "960", "900");

    assert.deepEqual(await island.call("mic_set_hotkey", { mods: 0, vk: 5, label: "Mouse Back" }), {
      ok: true,
      value: true,
    });
    x("xdotool", "click", "8");
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted by the back button");
    x("xdotool", "mousedown", "9");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "live while the forward button is held");
    x("xdotool", "mouseup", "9");
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted again");
    x("xdotool", "click", "8");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "back");
    assert.deepEqual(mutes(), [false, true, false]);
  });

  it("mutes and puts back from the command line, as a desktop's own shortcut would", async () => {
    island = await Island.start();
    const env = island.env;
    const run = (...args) => spawnSync(EXE, args, { env, encoding: "utf8" });
    await island.recordEvents();
    assert.equal(run("--toggle-mute").status, 0);
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "every microphone muted");
    assert.ok(
      (await island.events()).some(([n]) => n === "mic-hotkey"),
      "flashed as a press would",
    );
    assert.equal(run("--toggle-mute").status, 0);
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "microphones back");
    assert.deepEqual(mutes(), [false, true, false]);
    await island.stop();
    island = null;
    const alone = run("--toggle-mute");
    assert.equal(alone.status, 1);
    assert.equal(alone.stderr, "vorlin: the island is not running\n");
  });

  it("mutes from the command line while idle connections crowd its socket", async () => {
    island = await Island.start({ VORLIN_TEST_FILES: "1024" }); // a desktop session's usual limit
    const env = island.env;
    const sockets = [];
    // Far more connections that never say a word than a process may hold files open, made in
    // batches that each wait for their connections to be taken (or refused).
    const path = join(env.XDG_RUNTIME_DIR, "vorlin.SingleInstance.sock");
    const connect = () =>
      new Promise((resolve) => {
        const s = net.createConnection(path);
        sockets.push(s);
        s.on("connect", () => resolve(true));
        s.on("error", () => resolve(false));
      });
    try {
      let made = 0;
      for (let i = 0; i < 500 && made < 1100; i++) {
        const batch = await Promise.all(Array.from({ length: 8 }, connect));
        made += batch.filter(Boolean).length;
      }
      const knock = await spawnAsync(EXE, ["--toggle-mute"], env);
      assert.equal(knock.status, 0, knock.stderr);
      await waitFor(() => muted("mic_usb") && muted("mic_tone"), "every microphone muted");
      assert.equal((await status(island)).mutedByUs, true);
      assert.equal(island.alive(), true);
    } finally {
      for (const s of sockets) s.destroy();
    }
  });

  it("mutes a microphone plugged in while it holds the mute, and puts it back", async () => {
    island = await Island.start();
    await island.call("mic_set", { muted: true });
    await waitFor(async () => (await status(island)).mutedByUs, "muted");
    const module = x(
      "pactl",
      "load-module",
      "module-null-source",
      "source_name=mic_late",
      "description=LateMic",
    ).trim();
    try {
      await waitFor(() => muted("mic_late"), "the new microphone muted");
      const s = await status(island);
      assert.deepEqual([s.hasMic, s.muted, s.mutedByUs, s.device], [true, true, true, "UsbMic"]);
      await island.call("mic_set", { muted: false });
      await waitFor(() => !muted("mic_late") && !muted("mic_usb"), "every microphone back");
    } finally {
      x("pactl", "unload-module", module);
    }
  });

  it("on GNOME under Wayland, adds its shortcuts to GNOME's own, which run the actions", async () => {
    // GNOME through XWayland: a Wayland session whose compositor offers no layer-shell (here no
    // compositor at all), GNOME's keyboard settings in a store of the test's.
    island = await Island.start({
      XDG_CURRENT_DESKTOP: "GNOME",
      XDG_SESSION_TYPE: "wayland",
      WAYLAND_DISPLAY: "wayland-none",
      GSETTINGS_BACKEND: "keyfile",
    });
    await island.openSettings("meeting");
    const hint = () => island.script("return document.querySelector('.desk-short').textContent");
    const state = () => island.script("return document.querySelector('.mic-state').textContent");
    assert.match(await hint(), /hears its shortcuts only while an X11 window has the focus/);
    assert.match(await state(), /^Heard only in X11 windows\./);
    await island.clickOn(".ds-add");
    await waitFor(async () => /GNOME runs the mute shortcut \(Super\+Shift\+A\)/.test(await hint()), "added");
    await waitFor(async () => /^Works in every app\./.test(await state()), "the shortcut said to work everywhere");
    const keyfile = readFileSync(join(island.env.XDG_CONFIG_HOME, "glib-2.0", "settings", "keyfile"), "utf8");
    const command = keyfile.match(/vorlin-toggle-mute\][^[]*command="([^"]+)"/)[1];
    // What GNOME does with the keys: it runs the command in the user's session.
    const gnomeRuns = () => assert.equal(spawnSync("sh", ["-c", command], { env: island.env }).status, 0);
    gnomeRuns();
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted by GNOME's shortcut");
    gnomeRuns();
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "microphones back");
  });

  it("falls back to Ctrl+Alt+M when another client holds Super+Shift+A", async () => {
    const holder = spawn(join(BUILD, "tests", "cpp", "grab_key"), [], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    await new Promise((r) => holder.stdout.once("data", r));
    try {
      island = await Island.start();
      await waitFor(async () => (await status(island)).hotkey === "Ctrl+Alt+M", "the fallback");
      assert.equal((await status(island)).hotkeyOk, true);
      const taken = await island.call("mic_set_hotkey", {
        mods: 12,
        vk: 65,
        label: "Win+Shift+A",
      });
      assert.deepEqual(taken, { ok: true, value: false });
      x("xdotool", "key", "ctrl+alt+m"); // the old choice is gone with the new list
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(muted("mic_usb"), false);
    } finally {
      holder.kill();
    }
  });

  it("puts the microphones back when the app is killed, and the next start says so", async () => {
    island = await Island.start();
    assert.deepEqual(await island.call("mic_set", { muted: true }), {
      ok: true,
      value: null,
    });
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted");
    const killedAt = Date.now();
    process.kill(island.pid, "SIGKILL");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "the guard restoring", 5000);
    const took = Date.now() - killedAt;
    assert.ok(existsSync(join(dataDir(island), "mic-restored.json")));
    assert.deepEqual(mutes(), [false, true, false]);
    await island.stop();
    island = await Island.start({}, island.home);
    await waitFor(async () => (await status(island)).restoredAfterCrash, "restoredAfterCrash");
    assert.equal(existsSync(join(dataDir(island), "mic-restored.json")), false);
    console.log(`restored ${took} ms after kill -9`);
  });

  it("puts them back on Quit without a note for the next start", async () => {
    island = await Island.start();
    await island.call("mic_set", { muted: true });
    await waitFor(() => muted("mic_usb"), "muted");
    await island.call("quit_app").catch(() => {});
    assert.equal(await island.exitCode(), 0);
    assert.deepEqual(mutes(), [false, true, false]);
    await new Promise((r) => setTimeout(r, 700)); // the guard wakes, finds no marker
    assert.equal(existsSync(join(dataDir(island), "mic-restored.json")), false);
    assert.deepEqual(mutes(), [false, true, false]);
  });

  it("restores a marker left by a run that nobody cleaned up, at start", async () => {
    const home = join(BUILD, "test-home-stale-marker");
    const folder = join(home, "data", "app.vorlin.desktop");
    mkdirSync(folder, { recursive: true });
    x("pactl", "set-source-mute", "mic_usb", "1");
    writeFileSync(
      join(folder, "mic-guard.json"),
      JSON.stringify({
        pid: 1,
        devices: [
          { id: "mic_usb", wasMuted: false },
          { id: "mic_builtin", wasMuted: true },
        ],
      }),
    );
    island = await Island.start({}, home);
    assert.equal(muted("mic_usb"), false);
    assert.equal(existsSync(join(folder, "mic-guard.json")), false);
    assert.equal(
      (await waitFor(async () => (await status(island)).hasMic && (await status(island)), "status")).restoredAfterCrash,
      true,
    );
  });
});

// In a Wayland session the keys come from the desktop portal: the real portal service
// (xdg-desktop-portal) on the private bus, with tests/portal/shortcuts_desktop.py standing in for
// the desktop's side of it, which only a whole KDE or GNOME session provides.
describe("the shortcuts through the desktop portal, in a Wayland session", () => {
  const portalDir = join(dirname(fileURLToPath(import.meta.url)), "..", "portal");
  const DESKTOP = ["-d", "org.freedesktop.impl.portal.desktop.vorlintest", "-o", "/org/freedesktop/portal/desktop"];
  const desktop = (method, ...args) =>
    x("gdbus", "call", "--session", ...DESKTOP, "-m", `app.vorlin.test.Desktop.${method}`, ...args);
  const bound = () => JSON.parse(desktop("Bound").match(/^\('(.*)',\)\s*$/s)[1]);
  const press = (trigger, repeats = 1) => desktop("Press", trigger, String(repeats));
  let stand, portal, island;
  const ended = (p) => new Promise((r) => (p.exitCode !== null || p.signalCode !== null ? r() : p.once("exit", r)));

  // The island's desktop entry where the portal looks for installed apps (a portal with the
  // host registry takes an app id only when its entry is installed).
  const apps = mkdtempSync(join(tmpdir(), "vorlin-apps-"));
  mkdirSync(join(apps, "applications"));
  writeFileSync(
    join(apps, "applications", "app.vorlin.desktop"),
    readFileSync(join(portalDir, "..", "..", "packaging", "app.vorlin.desktop.in"), "utf8").replaceAll(
      "@bindir@/vorlin",
      join(BUILD, "vorlin"),
    ),
  );
  // The real portal service, with the stand-in as the desktop's side; answers once it offers
  // the shortcuts.
  async function startPortal() {
    const p = spawn("/usr/libexec/xdg-desktop-portal", ["--replace"], {
      env: {
        ...process.env,
        XDG_DESKTOP_PORTAL_DIR: portalDir,
        XDG_CURRENT_DESKTOP: "vorlintest",
        XDG_DATA_DIRS: `${apps}:${process.env.XDG_DATA_DIRS || "/usr/local/share:/usr/share"}`,
      },
      stdio: "ignore",
    });
    await waitFor(() => {
      try {
        x(
          "gdbus",
          "call",
          "--session",
          "-d",
          "org.freedesktop.portal.Desktop",
          "-o",
          "/org/freedesktop/portal/desktop",
          "-m",
          "org.freedesktop.DBus.Properties.Get",
          "org.freedesktop.portal.GlobalShortcuts",
          "version",
        );
        return true;
      } catch {
        return false;
      }
    }, "the portal");
    return p;
  }

  beforeEach(resetSources);
  before(async () => {
    stand = spawn("/usr/bin/python3", [join(portalDir, "shortcuts_desktop.py")], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    await new Promise((r) => stand.stdout.once("data", r));
    portal = await startPortal();
    island = await Island.start({ XDG_SESSION_TYPE: "wayland" });
    await island.recordEvents();
  });
  after(async () => {
    await island?.stop();
    for (const p of [portal, stand]) {
      p?.kill();
      if (p) await ended(p);
    }
    resetSources();
  });

  it("binds both shortcuts and toggles once per press, with no X grab beside", async () => {
    await waitFor(async () => (await status(island)).hotkeyOk, "the shortcut bound");
    assert.equal((await status(island)).hotkey, "Shift+Super+A"); // as the desktop names the keys
    assert.equal((await status(island)).hotkeyVia, "portal");
    assert.deepEqual(await island.call("notes_hotkey_status"), {
      ok: true,
      value: { label: "Ctrl+Alt+P", ok: true, via: "portal" },
    });
    assert.deepEqual(Object.values(bound().sessions), [
      { "mute-microphones": "SHIFT+LOGO+a", "camera-notes": "CTRL+ALT+p" },
    ]);

    // An X client's press reaches nobody: a second path would toggle twice.
    x("xdotool", "key", "super+shift+a");
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(muted("mic_usb"), false);

    press("SHIFT+LOGO+a", 5); // held down while the desktop repeats it
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "every microphone muted");
    await waitFor(async () => (await status(island)).mutedByUs, "the status to say so");
    assert.equal((await island.events()).filter(([n]) => n === "mic-hotkey").length, 1);
    press("SHIFT+LOGO+a");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "microphones back");
    assert.deepEqual(mutes(), [false, true, false]);
    press("CTRL+ALT+p");
    await waitFor(async () => (await island.events()).some(([n]) => n === "notes-hotkey"), "notes-hotkey");
  });

  it("push to talk through the portal: Activated opens the muted microphones, Deactivated mutes them again", async () => {
    assert.deepEqual(await island.call("talk_set_hotkey", { mods: 0, vk: 19, label: "Pause" }), {
      ok: true,
      value: true,
    });
    await waitFor(async () => (await status(island)).talkHotkeyVia === "portal", "push to talk bound");
    assert.equal(Object.values(bound().sessions).at(-1)["push-to-talk"], "Pause");
    await island.call("mic_set", { muted: true });
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted");
    desktop("Hold", "Pause");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "live while held");
    desktop("Release", "Pause");
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted again");
    await island.call("mic_set", { muted: false });
    await waitFor(() => !muted("mic_usb"), "back");
    assert.deepEqual(await island.call("talk_set_hotkey", { mods: 0, vk: 0, label: "" }), { ok: true, value: false });
    await waitFor(() => !("push-to-talk" in Object.values(bound().sessions).at(-1)), "unbound");
  });

  it("binds a recorded shortcut anew, reports one the desktop refuses, and follows the desktop's changes", async () => {
    desktop("Take", "['CTRL+ALT+m']");
    const answer = await island.call("mic_set_hotkey", {
      mods: 3,
      vk: 0x4d,
      label: "Ctrl+Alt+M",
    });
    assert.equal(typeof answer.value, "boolean"); // final word in the next status at the latest
    await waitFor(async () => (await status(island)).hotkey === "Ctrl+Alt+M", "the refused label");
    assert.equal((await status(island)).hotkeyOk, false);
    assert.equal(Object.keys(bound().sessions).length, 1); // the first session was closed

    desktop("Take", "@as []");
    await island.call("mic_set_hotkey", {
      mods: 6,
      vk: 0x78,
      label: "Ctrl+Shift+F9",
    });
    await waitFor(async () => (await status(island)).hotkey === "Ctrl+Shift+F9", "the new shortcut");
    assert.equal((await status(island)).hotkeyOk, true);
    assert.deepEqual(Object.values(bound().sessions), [
      { "mute-microphones": "CTRL+SHIFT+F9", "camera-notes": "CTRL+ALT+p" },
    ]);

    desktop("Rebind", "mute-microphones", "CTRL+ALT+F12"); // the user's choice in the desktop's settings
    await waitFor(async () => (await status(island)).hotkey === "Ctrl+Alt+F12", "the desktop's keys");
    press("CTRL+ALT+F12");
    await waitFor(() => muted("mic_usb"), "muted by the desktop's keys");
  });

  it("on KDE Plasma 5.27's earlier form of the portal, binds with the session and never opens its settings", async (t) => {
    // Plasma 5.27 registers the shortcuts given with CreateSession; BindShortcuts binds nothing
    // there and opens the desktop's shortcut settings instead.
    desktop("OlderDraft", "true");
    try {
      await island.stop();
      const sessions = bound().forwarded.length;
      island = await Island.start({ XDG_SESSION_TYPE: "wayland" });
      await waitFor(() => bound().forwarded.length > sessions, "a session");
      if (!bound().forwarded.at(-1)) {
        // Newer portals (1.20) keep CreateSession's shortcuts to themselves: with them, that
        // form cannot reach a desktop.
        t.skip("this portal service does not hand CreateSession's shortcuts on");
        return;
      }
      await waitFor(async () => (await status(island)).hotkeyOk, "the shortcut bound");
      assert.equal((await status(island)).hotkeyVia, "portal");
      assert.deepEqual(Object.values(bound().sessions).at(-1), {
        "mute-microphones": "SHIFT+LOGO+a",
        "camera-notes": "CTRL+ALT+p",
      });
      assert.equal(bound().settings_opened, 0);
      press("SHIFT+LOGO+a");
      await waitFor(() => muted("mic_usb") && muted("mic_tone"), "every microphone muted");
    } finally {
      desktop("OlderDraft", "false");
    }
  });

  it("as GNOME 48's portal: registers by its desktop entry, says when the desktop asks and when the shortcuts were declined, and reads its answer of 2", async () => {
    // The portal's host registry (xdg-desktop-portal 1.19 and later) is where the app id goes.
    const registry = x(
      "gdbus",
      "introspect",
      "--session",
      "-d",
      "org.freedesktop.portal.Desktop",
      "-o",
      "/org/freedesktop/portal/desktop",
    ).includes("org.freedesktop.host.portal.Registry");
    desktop("AskFirst", "true");
    try {
      for (const add of [false, true]) {
        await island.stop();
        island = await Island.start({ XDG_SESSION_TYPE: "wayland" });
        await waitFor(() => desktop("Asking").includes("true"), "the desktop's dialog");
        await waitFor(async () => (await status(island)).hotkeyDesktop === "asking", "asking said");
        assert.equal((await status(island)).hotkeyOk, false);
        assert.equal(bound().apps.at(-1), registry ? "app.vorlin" : "");
        desktop("Answer", String(add));
        if (add) {
          await waitFor(async () => (await status(island)).hotkeyOk, "bound from the answer's list");
          assert.equal((await status(island)).hotkeyDesktop, "");
          assert.equal((await status(island)).hotkeyVia, "portal");
          press("SHIFT+LOGO+a");
          await waitFor(() => muted("mic_usb") && muted("mic_tone"), "every microphone muted");
        } else {
          await waitFor(async () => (await status(island)).hotkeyDesktop === "declined", "declined said");
          assert.equal((await status(island)).hotkeyOk, false);
          assert.match(island.stderr(), /the desktop bound none of the shortcuts \(response 2\)/);
        }
      }
    } finally {
      desktop("AskFirst", "false");
    }
  });

  it("works with no X display at all, under a Wayland compositor alone", async () => {
    await island.stop();
    island = null;
    const home = newHome("vorlin-wayland-");
    const run = join(home, "run");
    mkdirSync(run, { mode: 0o700 });
    const sway = await startSway();
    const env = {
      ...process.env,
      HOME: home,
      XDG_RUNTIME_DIR: run,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_CACHE_HOME: join(home, "cache"),
      XDG_SESSION_TYPE: "wayland",
      WAYLAND_DISPLAY: sway.socket,
    };
    delete env.DISPLAY;
    let app;
    try {
      app = spawn(join(BUILD, "vorlin"), ["--no-tray"], {
        env,
        stdio: "ignore",
      });
      await waitFor(
        () => Object.values(bound().sessions).some((s) => s["mute-microphones"] === "SHIFT+LOGO+a"),
        "the shortcut bound",
      );
      press("SHIFT+LOGO+a");
      await waitFor(() => muted("mic_usb") && muted("mic_tone"), "every microphone muted");
      app.kill("SIGTERM");
      await ended(app);
      assert.equal(app.exitCode, 0);
      assert.deepEqual(mutes(), [false, true, false]); // put back on the way out
    } finally {
      app?.kill();
      await sway.stop();
    }
  });

  it("push to talk held as the portal ends is muted again at once, and the shortcuts go back to the portal when it returns", async () => {
    await island?.stop();
    island = await Island.start({ XDG_SESSION_TYPE: "wayland" });
    await island.call("talk_set_hotkey", { mods: 0, vk: 19, label: "Pause" });
    await waitFor(async () => (await status(island)).talkHotkeyVia === "portal", "push to talk bound");
    await island.call("mic_set", { muted: true });
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted");
    desktop("Hold", "Pause");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "live while held");
    portal.kill("SIGKILL"); // no Deactivated will ever come
    await ended(portal);
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted again as the portal left");
    assert.equal((await status(island)).talking, false);
    await waitFor(async () => (await status(island)).hotkeyVia === "x11", "the X11 grabs standing in");
    portal = await startPortal();
    await waitFor(async () => (await status(island)).hotkeyVia === "portal", "back on the portal", 15_000);
    await waitFor(async () => (await status(island)).talkHotkeyVia === "portal", "push to talk on the portal");
    desktop("Hold", "Pause");
    await waitFor(() => !muted("mic_usb") && !muted("mic_tone"), "live while held again");
    desktop("Release", "Pause");
    await waitFor(() => muted("mic_usb") && muted("mic_tone"), "muted on release");
    await island.call("mic_set", { muted: false });
  });
});
