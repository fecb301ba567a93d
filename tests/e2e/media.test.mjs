// The Playing page and the shelf on the real island: mpv publishing a tagged track over MPRIS on
// the test session bus, and files dropped on the island from another application.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, it } from "node:test";
import { BUILD, Island, newHome, waitFor, x } from "./harness.mjs";

const text = (island, selector) =>
  island.script("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", selector);

describe("now playing from mpv", () => {
  let island, mpv, dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "vorlin-media-"));
    for (const t of ["One", "Two"]) {
      spawnSync("sox", ["-n", "-r", "8000", "-c", "1", "--comment", `TITLE=Tone ${t}`, "--add-comment",
        "ARTIST=Test Artist", join(dir, `${t}.ogg`), "synth", "60", "sine", "440", "vol", "0.1"]);
    }
    spawnSync("sox", [join(dir, "One.ogg"), "-n", "spectrogram", "-x", "120", "-y", "65", "-r", "-o",
      join(dir, "cover.png")]);
    island = await Island.start();
    await island.recordEvents();
    mpv = spawn("mpv", ["--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--no-video", "--ao=null",
      "--no-terminal", join(dir, "One.ogg"), join(dir, "Two.ogg")], { stdio: "ignore" });
  });
  after(() => {
    mpv?.kill();
    island?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  it("peeks at the new track, then shows it with its artwork, and Next reaches the player", async () => {
    // mpv names the file until it has read the tags.
    await waitFor(
      async () => (await island.view()) === "peek" && (await text(island, ".p-title")) === "Tone One",
      "the peek",
      15_000,
    );
    await island.screenshot("media/peek.png");

    await island.clickOn("#island");
    await waitFor(async () => (await island.view()) === "expanded", "the panel");
    await island.script("document.querySelector('.tab[data-page=media]').click()");
    await waitFor(async () => (await text(island, ".m-title")) === "Tone One", "the title");
    assert.match(await text(island, ".m-sub"), /Test Artist · mpv/);
    await waitFor(
      () => island.script("const i = document.querySelector('.m-art img'); return !i.hidden && i.src.startsWith('data:image/png;base64,')"),
      "the artwork",
    );
    await island.settled();
    await island.screenshot("media/playing.png");

    await island.clickOn(".m-btn[data-cmd=next]");
    await waitFor(async () => (await text(island, ".m-title")) === "Tone Two", "the next track");
    const media = (await island.events()).filter(([n]) => n === "media").map(([, p]) => p?.title);
    assert.equal(media.filter((t) => t === "Tone One").length >= 1, true);
  });
});

// On a display of its own without a window manager: the drag is made with xdotool, and openbox
// would keep the pointer of that press (see the shelf's C++ tests).
describe("files dropped on the island", () => {
  let island, xvfb, peer, dir, home, display;
  const saved = process.env.DISPLAY;
  before(async () => {
    let n = 170;
    while (existsSync(`/tmp/.X11-unix/X${n}`)) n++;
    display = `:${n}`;
    xvfb = spawn("Xvfb", [display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], { stdio: "ignore" });
    process.env.DISPLAY = display;
    await waitFor(() => spawnSync("xdpyinfo", ["-display", display]).status === 0, "the display");
    dir = mkdtempSync(join(tmpdir(), "vorlin-drop-"));
    mkdirSync(join(dir, "Folder"));
    writeFileSync(join(dir, "notes.txt"), "parked\n");
    home = newHome();
    island = await Island.start({ DISPLAY: display }, home);
  });
  after(() => {
    peer?.kill();
    island?.stop();
    xvfb?.kill();
    process.env.DISPLAY = saved;
    rmSync(dir, { recursive: true, force: true });
  });

  const tiles = () =>
    island.script("return [...document.querySelectorAll('.pg-shelf .tile:not(.all) .f-name')].map(e => e.textContent)");

  it("become tiles with their pictures, and come back after a restart", async () => {
    peer = spawn(join(BUILD, "tests/cpp/dnd_peer"),
      ["source", "100", "500", `file://${dir}/notes.txt`, `file://${dir}/Folder`],
      { env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "pipe", "ignore"] });
    const lines = createInterface({ input: peer.stdout });
    await new Promise((resolve) => lines.once("line", resolve));
    const w = await waitFor(() => island.xwindow(), "the island window");
    const cx = String(w.x + Math.round(w.width / 2));
    x("xdotool", "mousemove", "250", "650", "mousedown", "1", "sleep", "0.2", "mousemove", "300", "600", "sleep", "0.2",
      "mousemove", "600", "300", "sleep", "0.2", "mousemove", cx, "40", "sleep", "0.3", "mousemove", cx, "30",
      "sleep", "0.5", "mouseup", "1");
    await waitFor(async () => (await tiles())?.length === 2, "two tiles");
    assert.deepEqual((await tiles()).sort(), ["Folder", "notes.txt"]);
    assert.equal(
      await island.script("return [...document.querySelectorAll('.pg-shelf .tile:not(.all) img')].every(i => i.src.startsWith('data:image/png'))"),
      true,
    );
    await island.settled();
    await island.screenshot("media/shelf-dropped.png");

    await island.stop();
    island = await Island.start({ DISPLAY: display }, home);
    await waitFor(async () => (await tiles())?.length === 2, "the shelf after a restart");
  });
});
