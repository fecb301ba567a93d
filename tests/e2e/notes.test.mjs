// Camera notes on the real island: the notes shortcut, the strip under the top edge, and voice
// sync hearing espeak-ng's speech through a pipe microphone of the test sound server.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { closeSync, mkdirSync, openSync, readFileSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { Island, newHome, waitFor, x } from "./harness.mjs";

const SCRIPT = [
  "Welcome to the quarterly review.",
  "Next we will look at the numbers for the second quarter.",
  "Sales grew in every region except the north.",
  "Our new mobile app launched in April.",
  "",
  "Thank you all for listening.",
].join("\n");

const text = (island, selector) =>
  island.script("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", selector);

describe("camera notes", () => {
  let island, home, module;
  const fifo = () => join(home, "speech.fifo");
  before(async () => {
    home = newHome();
    const folder = join(home, "data", "app.vorlin.desktop");
    mkdirSync(folder, { recursive: true });
    writeFileSync(
      join(folder, "settings.json"),
      JSON.stringify({
        notes: {
          scripts: [{ id: "review1", title: "Quarterly review", text: SCRIPT }],
          activeId: "review1",
          hotkey: { mods: 6, vk: 120, label: "Ctrl+Shift+F9" },
        },
      }),
    );
    island = await Island.start({}, home);
    await island.recordEvents();
  });
  after(async () => {
    await island?.stop();
    if (module) {
      spawnSync("pactl", ["set-default-source", "mic_usb"]);
      spawnSync("pactl", ["unload-module", module]);
    }
  });

  it("opens with the notes shortcut under the top edge, pauses, resumes and closes with Escape", async () => {
    await waitFor(async () => (await island.call("notes_hotkey_status")).value?.ok, "the notes shortcut bound");
    x("xdotool", "mousemove", "960", "900");
    x("xdotool", "key", "ctrl+shift+F9");
    await waitFor(async () => (await island.view()) === "prompter", "the prompter");
    await island.settled();
    const w = await waitFor(() => {
      const g = island.xwindow();
      return g?.width === 696 && g.height === 186 ? g : null;
    }, "the window sized for a 640 × 138 strip");
    assert.ok(Math.abs(w.x + w.width / 2 - 960) <= 1, `centred: ${JSON.stringify(w)}`);
    assert.ok(w.y <= 2, `at the top: ${JSON.stringify(w)}`);
    assert.equal(await text(island, ".pr-text span[data-s='4']"), "Thank you all for listening.");
    assert.equal(await island.script("return document.querySelectorAll('.pr-text p').length"), 2);
    // This desktop cannot hide the strip from screen sharing: it does not claim to.
    assert.equal(await island.script("return document.querySelector('.pr-hide').hidden"), true);
    // The clock moves the text.
    const offset = () =>
      island.script("return new DOMMatrix(getComputedStyle(document.querySelector('.pr-text')).transform).m42");
    await waitFor(async () => (await offset()) < -2, "the text moving up");
    await island.screenshot("notes/prompter.png");

    x("xdotool", "key", "ctrl+shift+F9");
    await waitFor(async () => (await text(island, ".pr-status")) === "Paused", "paused");
    const still = await offset();
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(await offset(), still);
    x("xdotool", "key", "ctrl+shift+F9");
    await waitFor(async () => (await text(island, ".pr-status")) === "", "playing again");

    await island.clickOn(".pr-viewport");
    x("xdotool", "key", "Escape");
    await waitFor(async () => (await island.view()) !== "prompter", "the prompter closed");
  });

  it("follows the speaker with voice sync", async () => {
    const r = spawnSync("pactl", [
      "load-module",
      "module-pipe-source",
      "source_name=mic_notes_e2e",
      `file=${fifo()}`,
      "format=s16le",
      "rate=16000",
      "channels=1",
    ]);
    assert.equal(r.status, 0, String(r.stderr));
    module = String(r.stdout).trim();
    spawnSync("pactl", ["set-default-source", "mic_notes_e2e"]);

    x("xdotool", "key", "ctrl+shift+F9");
    await waitFor(async () => (await island.view()) === "prompter", "the prompter");
    await island.clickOn(".pr-voice");
    await waitFor(async () => (await text(island, ".pr-status")) === "Following your voice", "listening", 15_000);
    assert.equal(await island.script("return document.querySelector('.pr-voice').classList.contains('on')"), true);

    // The pipe microphone takes what is written at once, as a recording of it.
    const said = spawnSync(
      "sh",
      [
        "-c",
        'espeak-ng -v en-us -s 150 --stdout "$1" | sox -t wav - -r 16000 -c 1 -b 16 -e signed -t raw -',
        "sh",
        "Sales grew in every region except the north.",
      ],
      { maxBuffer: 1 << 24 },
    );
    const fd = openSync(fifo(), "w");
    writeSync(fd, Buffer.alloc(32000)); // a second of silence first
    writeSync(fd, said.stdout);
    writeSync(fd, Buffer.alloc(64000));
    closeSync(fd);
    await waitFor(
      () => island.script("return document.querySelector(\".pr-text span[data-s='2']\").classList.contains('cur')"),
      "the sentence heard marked",
      15_000,
    );
    const matches = (await island.events()).filter(([n, p]) => n === "notes-voice" && p.kind === "match");
    assert.deepEqual(
      matches.map(([, p]) => p.index),
      [2],
    );
    await island.settled();
    await island.screenshot("notes/voice.png");

    // Voice sync off while listening stops the listening; the clock moves the text again.
    await island.clickOn(".pr-voice");
    await waitFor(
      async () => (await island.events()).some(([n, p]) => n === "notes-voice" && p.kind === "stopped"),
      "stopped",
    );
    assert.equal(await text(island, ".pr-status"), "");
    await island.clickOn(".pr-close");
    await waitFor(async () => (await island.view()) !== "prompter", "closed");
  });

  it("writes a new script on the Notes page, starts it, and keeps it after the save", async () => {
    // The pointer leaves where the closed prompter was, the island folds, and the pill is clicked.
    x("xdotool", "mousemove", "960", "900");
    await waitFor(async () => (await island.view()) === "idle", "the island folded");
    await island.clickOn("#island");
    await waitFor(async () => (await island.view()) === "expanded", "the panel");
    await waitFor(() => island.xwindow()?.height > 200, "the window grown for the panel");
    await island.clickOn('.tab[data-page="notes"]');
    await waitFor(
      async () => (await island.script("return document.getElementById('island').dataset.tab")) === "notes",
      "Notes",
    );
    assert.equal(await island.script("return document.querySelector('.nt-visible').hidden"), false);
    assert.equal(await island.script("return document.querySelector('.nt-hidden').hidden"), true);
    assert.equal(await island.script("return document.querySelector('.nt-del').disabled"), true);
    await island.clickOn(".nt-new");
    x("xdotool", "type", "--delay", "20", "Standup");
    await island.clickOn(".nt-text");
    x("xdotool", "type", "--delay", "10", "Yesterday I fixed the build. Today I write tests.");
    await waitFor(
      async () => (await text(island, ".nt-pick option:checked")) === "Standup",
      "the new title in the list",
    );
    await island.settled();
    await island.screenshot("notes/page.png");
    const saved = join(home, "data", "app.vorlin.desktop", "settings.json");
    await waitFor(() => {
      const notes = JSON.parse(readFileSync(saved, "utf8")).notes;
      return (
        notes.scripts.length === 2 && notes.scripts[1].title === "Standup" && notes.activeId === notes.scripts[1].id
      );
    }, "the script saved");
    await island.clickOn(".nt-start");
    await waitFor(async () => (await island.view()) === "prompter", "the prompter");
    assert.equal(await text(island, ".pr-text span[data-s='1']"), "Today I write tests.");
    await island.clickOn(".pr-close");
    await waitFor(async () => (await island.view()) !== "prompter", "closed");
  });
});
