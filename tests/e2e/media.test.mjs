// The Playing page and the shelf on the real island: mpv publishing a tagged track over MPRIS on
// the test session bus, and files dropped on the island from another application.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, it } from "node:test";
import { BUILD, Island, newHome, spawn, waitFor, x } from "./harness.mjs";

const text = (island, selector) =>
  island.script("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", selector);

/** The page's CSS animations that run now, by name. */
const runningAnimations = (island) =>
  island.script(
    "return document.getAnimations().filter((a) => a instanceof CSSAnimation && a.playState === 'running').map((a) => a.animationName)",
  );

describe("now playing from mpv", () => {
  let island, mpv, dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "vorlin-media-"));
    for (const t of ["One", "Two"]) {
      spawnSync("sox", [
        "-n",
        "-r",
        "8000",
        "-c",
        "1",
        "--comment",
        `TITLE=Tone ${t}`,
        "--add-comment",
        "ARTIST=Test Artist",
        join(dir, `${t}.ogg`),
        "synth",
        "60",
        "sine",
        "440",
        "vol",
        "0.1",
      ]);
    }
    spawnSync("sox", [
      join(dir, "One.ogg"),
      "-n",
      "spectrogram",
      "-x",
      "120",
      "-y",
      "65",
      "-r",
      "-o",
      join(dir, "cover.png"),
    ]);
    island = await Island.start();
    await island.recordEvents();
    mpv = spawn(
      "mpv",
      [
        "--no-config",
        "--script=/usr/lib/mpv-mpris/mpris.so",
        "--no-video",
        "--ao=null",
        "--no-terminal",
        join(dir, "One.ogg"),
        join(dir, "Two.ogg"),
      ],
      { stdio: "ignore" },
    );
  });
  after(async () => {
    mpv?.kill();
    await island?.stop();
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
    // The bars dance for a few seconds, then rest: nothing redraws at frame rate while music plays.
    await waitFor(async () => (await runningAnimations(island)).length === 0, "the playing bars at rest", 15_000).catch(
      async (e) => assert.fail(`${e.message}: ${await runningAnimations(island)}`),
    );

    await island.clickOn("#island");
    await waitFor(async () => (await island.view()) === "expanded", "the panel");
    await island.script("document.querySelector('.tab[data-page=media]').click()");
    await waitFor(async () => (await text(island, ".m-title")) === "Tone One", "the title");
    assert.match(await text(island, ".m-sub"), /Test Artist · mpv/);
    await waitFor(
      () =>
        island.script(
          "const i = document.querySelector('.m-art img'); return !i.hidden && i.src.startsWith('data:image/png;base64,')",
        ),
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

describe("files dropped on the island", () => {
  let island, peer, dir, home;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "vorlin-drop-"));
    mkdirSync(join(dir, "Folder"));
    writeFileSync(join(dir, "notes.txt"), "parked\n");
    home = newHome();
    island = await Island.start({}, home);
  });
  after(async () => {
    peer?.kill();
    await island?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  const tiles = () =>
    island.script("return [...document.querySelectorAll('.pg-shelf .tile:not(.all) .f-name')].map(e => e.textContent)");

  it("become tiles with their pictures, and come back after a restart", async () => {
    peer = spawn(
      join(BUILD, "tests/cpp/dnd_peer"),
      ["source", "100", "500", `file://${dir}/notes.txt`, `file://${dir}/Folder`],
      { stdio: ["ignore", "pipe", "ignore"] },
    );
    const lines = createInterface({ input: peer.stdout });
    await new Promise((resolve) => lines.once("line", resolve));
    const w = await waitFor(() => island.xwindow(), "the island window");
    const cx = String(w.x + Math.round(w.width / 2));
    x(
      "xdotool",
      "mousemove",
      "250",
      "650",
      "mousedown",
      "1",
      "sleep",
      "0.2",
      "mousemove",
      "300",
      "600",
      "sleep",
      "0.2",
      "mousemove",
      "600",
      "300",
      "sleep",
      "0.2",
      "mousemove",
      cx,
      "40",
      "sleep",
      "0.3",
      "mousemove",
      cx,
      "30",
      "sleep",
      "0.5",
      "mouseup",
      "1",
    );
    await waitFor(async () => (await tiles())?.length === 2, "two tiles");
    assert.deepEqual((await tiles()).sort(), ["Folder", "notes.txt"]);
    assert.equal(
      await island.script(
        "return [...document.querySelectorAll('.pg-shelf .tile:not(.all) img')].every(i => i.src.startsWith('data:image/png'))",
      ),
      true,
    );
    await island.settled();
    await island.screenshot("media/shelf-dropped.png");

    await island.stop();
    island = await Island.start({}, home);
    await waitFor(async () => (await tiles())?.length === 2, "the shelf after a restart");
  });

  it("drag out into another application, which gets the file", async () => {
    peer.kill();
    peer = spawn(join(BUILD, "tests/cpp/dnd_peer"), ["target", "700", "500", "copy"], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    const lines = createInterface({ input: peer.stdout });
    const next = () => new Promise((resolve) => lines.once("line", resolve));
    assert.equal(await next(), "ready");
    await island.clickOn("#island");
    await waitFor(async () => (await island.view()) === "expanded", "the panel");
    await island.script("document.querySelector('.tab[data-page=shelf]').click()");
    await island.settled();
    const r = await island.script(
      `const t = [...document.querySelectorAll('.pg-shelf .tile:not(.all)')].find(e => e.textContent.includes('notes.txt'));
       const b = t.getBoundingClientRect(); return [b.x + b.width / 2, b.y + b.height / 2];`,
    );
    const w = island.xwindow();
    const [tx, ty] = [String(Math.round(w.x + r[0])), String(Math.round(w.y + r[1]))];
    const dropped = next();
    x(
      "xdotool",
      "mousemove",
      tx,
      ty,
      "mousedown",
      "1",
      "sleep",
      "0.2",
      "mousemove",
      tx,
      String(Number(ty) + 20),
      "sleep",
      "0.3",
      "mousemove",
      "800",
      "550",
      "sleep",
      "0.3",
      "mousemove",
      "820",
      "600",
      "sleep",
      "0.4",
      "mouseup",
      "1",
    );
    assert.equal(await dropped, `copy file://${dir}/notes.txt`);
    // A copy leaves the shelf as it was.
    await waitFor(async () => (await tiles())?.length === 2, "the shelf as it was");
  });
});
