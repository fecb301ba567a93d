// One mute for every microphone: the real island, the real sound server of scripts/test-env.sh
// (mic_usb the default, mic_builtin muted beforehand, mic_tone), X key presses from xdotool.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, it } from "node:test";
import { BUILD, Island, waitFor, x } from "./harness.mjs";

const muted = (source) => x("pactl", "get-source-mute", source).trim() === "Mute: yes";
const mutes = () => ["mic_usb", "mic_builtin", "mic_tone"].map(muted);
const dataDir = (island) => join(island.env.XDG_DATA_HOME, "app.vorlin.desktop");
const status = async (island) => (await island.call("mic_status")).value;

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
    assert.deepEqual(mutes(), [false, true, false]);  // the one muted before stays muted
    assert.equal(existsSync(join(dataDir(island), "mic-guard.json")), false);
  });

  it("falls back to Ctrl+Alt+M when another client holds Super+Shift+A", async () => {
    const holder = spawn(join(BUILD, "tests", "cpp", "grab_key"), [], { stdio: ["ignore", "pipe", "ignore"] });
    await new Promise((r) => holder.stdout.once("data", r));
    try {
      island = await Island.start();
      await waitFor(async () => (await status(island)).hotkey === "Ctrl+Alt+M", "the fallback");
      assert.equal((await status(island)).hotkeyOk, true);
      const taken = await island.call("mic_set_hotkey", { mods: 12, vk: 65, label: "Win+Shift+A" });
      assert.deepEqual(taken, { ok: true, value: false });
      x("xdotool", "key", "ctrl+alt+m");  // the old choice is gone with the new list
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(muted("mic_usb"), false);
    } finally {
      holder.kill();
    }
  });

  it("puts the microphones back when the app is killed, and the next start says so", async () => {
    island = await Island.start();
    assert.deepEqual(await island.call("mic_set", { muted: true }), { ok: true, value: null });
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
    await new Promise((r) => setTimeout(r, 700));  // the guard wakes, finds no marker
    assert.equal(existsSync(join(dataDir(island), "mic-restored.json")), false);
    assert.deepEqual(mutes(), [false, true, false]);
  });

  it("restores a marker left by a run that nobody cleaned up, at start", async () => {
    const home = join(BUILD, "test-home-stale-marker");
    const folder = join(home, "data", "app.vorlin.desktop");
    mkdirSync(folder, { recursive: true });
    x("pactl", "set-source-mute", "mic_usb", "1");
    writeFileSync(join(folder, "mic-guard.json"),
      JSON.stringify({ pid: 1, devices: [{ id: "mic_usb", wasMuted: false }, { id: "mic_builtin", wasMuted: true }] }));
    island = await Island.start({}, home);
    assert.equal(muted("mic_usb"), false);
    assert.equal(existsSync(join(folder, "mic-guard.json")), false);
    assert.equal((await waitFor(async () => (await status(island)).hasMic && (await status(island)), "status")).restoredAfterCrash, true);
  });
});
