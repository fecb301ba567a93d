// The real island as a screen reader meets it: through the accessibility bus of at-spi2-core
// (started here on the test desktop's session bus), read with libatspi.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { mkdirSync, writeFileSync } from "node:fs";
import {
  A11Y_ENV,
  accessibilityBus,
  accessible,
  Island,
  newHome,
  screenReader,
  spawn,
  startHttpsServer,
  userWindow,
  waitFor,
  windowAppears,
  x,
} from "./harness.mjs";

const tree = (env) => accessible(env, "tree");
const live = (env) => accessible(env, "live").controls;

describe("the island through the accessibility bus", () => {
  let bus, island, env, mpv;
  before(async () => {
    bus = await accessibilityBus();
    env = bus.env;
    // Something on every page: two files on the shelf, a meeting with a Zoom link in half an hour
    // on a calendar link, and music playing in mpv.
    const home = newHome();
    const files = join(home, "files");
    mkdirSync(join(files, "Folder"), { recursive: true });
    writeFileSync(join(files, "notes.txt"), "parked\n");
    const data = join(home, "data", "app.vorlin.desktop");
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, "shelf.json"), JSON.stringify([join(files, "notes.txt"), join(files, "Folder")]));
    const { port } = await startHttpsServer(home);
    mkdirSync(join(home, "feeds"));
    const stamp = (ms) => new Date(ms).toISOString().replace(/[-:]/g, "").replace(/\.\d+/, "");
    const at = Date.now() + 30 * 60_000;
    writeFileSync(
      join(home, "feeds", "team"),
      ["BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "UID:review", `DTSTART:${stamp(at)}`]
        .concat([
          `DTEND:${stamp(at + 30 * 60_000)}`,
          "SUMMARY:Design review",
          "DESCRIPTION:https://us02web.zoom.us/j/5551234",
        ])
        .concat(["END:VEVENT", "END:VCALENDAR", ""])
        .join("\r\n"),
    );
    writeFileSync(
      join(data, "settings.json"),
      JSON.stringify({ calendarLinks: [{ name: "Team", url: `https://127.0.0.1:${port}/feeds/team` }] }),
    );
    mpv = spawn(
      "mpv",
      ["--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--no-video", "--ao=null", "--no-terminal"].concat(
        "--loop",
        "av://lavfi:sine=440:duration=600",
      ),
      { stdio: "ignore" },
    );
    island = await Island.start({ ...A11Y_ENV, SSL_CERT_FILE: join(home, "ca.pem") }, home);
    await waitFor(() => tree(env).found, "the island in the tree", 20_000);
  });
  after(async () => {
    mpv?.kill();
    await island?.stop();
    bus?.stop();
  });

  it("says the mute shortcut's mute and unmute, and a microphone that ignores it at once, without taking the focus", async () => {
    await waitFor(async () => (await island.call("mic_status")).value.hotkeyOk, "the shortcut registered");
    const { heard, stop } = await screenReader(island, env);
    const said = (text, how) => () => heard.some((h) => h.live === how && h.text.startsWith(text));
    // No stock module ignores a mute: this client unmutes the tone microphone whenever it is muted.
    const fighter = spawn(
      "/bin/bash",
      [
        "-c",
        'pactl subscribe | while read -r _; do [ "$(pactl get-source-mute mic_tone)" = "Mute: yes" ] && pactl set-source-mute mic_tone 0; done',
      ],
      { detached: true, stdio: "ignore" },
    );
    try {
      x("xdotool", "key", "super+shift+a");
      await waitFor(said("Mic muted. Every app hears silence", "polite"), "Mic muted, politely");
      await waitFor(said("You may still be heard. ToneMic ignores the system mute", "assertive"), "the leak, at once");
    } finally {
      process.kill(-fighter.pid, "SIGKILL");
    }
    x("xdotool", "key", "super+shift+a");
    await waitFor(said("Mic on", "polite"), "Mic on");
    stop();
    // Said once each, and the region holds the last.
    assert.equal(heard.filter((h) => h.text.startsWith("Mic muted")).length, 1);
    assert.equal(heard.filter((h) => h.text.startsWith("You may still be heard")).length, 1);
    assert.ok(live(env).some((r) => r.live === "polite" && r.text.startsWith("Mic on")));
    assert.equal(await island.script("return document.hasFocus()"), false, "the user's window keeps the focus");
  });

  it("names every tab, whichever is shown", async () => {
    await island.clickOn("#island");
    await waitFor(async () => (await island.view()) === "expanded", "the panel");
    const tabs = await waitFor(() => {
      const t = tree(env).controls.filter((c) => c.role === "page tab");
      return t.length === 7 ? t : null;
    }, "the tabs");
    assert.deepEqual(
      tabs.map((t) => t.name),
      ["Playing", "Timer", "Shelf", "Meeting", "Notes", "AI", "Settings"],
    );
  });

  // Each page as it shows with something in it: no control without a name, and those that show
  // only with content, or carry a state or a value, say what they are and where they stand.
  const settings = (section) => [".tab.gear", `[data-section="${section}"]`];
  for (const [page, open, want] of [
    [
      "Playing",
      ['.tab[data-page="media"]'],
      [
        { role: "push button", name: "Previous" },
        { role: "push button", name: "Pause" },
        { role: "push button", name: "Next" },
      ],
    ],
    ["Timer", ['.tab[data-page="timer"]'], [{ role: "push button", name: "Focus, 25 minutes" }]],
    [
      "Shelf",
      ['.tab[data-page="shelf"]'],
      [
        { role: "push button", name: "notes.txt", description: "Enter opens it, Delete takes it off the shelf" },
        { role: "push button", name: "Folder" },
      ],
    ],
    [
      "Meeting",
      ['.tab[data-page="meet"]'],
      [
        { role: "toggle button", name: "Mute microphone", on: false },
        { role: "push button", name: "Join Zoom" },
      ],
    ],
    ["Notes", ['.tab[data-page="notes"]'], [{ role: "entry", name: "Title" }]],
    ["AI", ['.tab[data-page="ai"]'], [{ role: "push button", name: "Set up" }]],
    [
      "Settings",
      settings("general"),
      [
        { role: "toggle button", name: "Medium island", on: true },
        { role: "toggle button", name: "Start at login", on: false },
      ],
    ],
    [
      "Settings › Meeting",
      settings("meeting"),
      [
        { role: "push button", name: "Mute shortcut: Super+Shift+A" },
        { role: "toggle button", name: "Show meetings from Personal", on: true },
        { role: "entry", name: "Link of the new calendar (iCal or .ics)" },
      ],
    ],
    [
      "Settings › Notes",
      settings("notes"),
      [
        { role: "slider", name: "Strip width", value: 640 },
        { role: "toggle button", name: "Mirror text (glass teleprompter)", on: false },
      ],
    ],
    ["Settings › AI", settings("ai"), [{ role: "password text", name: "Anthropic admin key" }]],
  ]) {
    it(`names every control of ${page}`, async () => {
      for (const selector of open) await island.clickOn(selector);
      const has = (controls, w) => controls.some((c) => Object.entries(w).every(([k, v]) => c[k] === v));
      // The page that was shown fades out, and content arrives: the tree is read until two
      // readings agree and it holds what the page shows.
      let last = "";
      let controls = [];
      try {
        await waitFor(() => {
          controls = tree(env).controls;
          const now = JSON.stringify(controls.map((c) => [c.role, c.name]));
          const settled = now === last;
          last = now;
          return settled && want.every((w) => has(controls, w));
        }, page);
      } catch {
        assert.fail(
          `${page} without ${JSON.stringify(want.filter((w) => !has(controls, w)))}: ${JSON.stringify(controls)}`,
        );
      }
      const unnamed = controls.filter((c) => !c.name.trim()).map((c) => c.role);
      assert.deepEqual(unnamed, [], `unnamed on ${page}: ${JSON.stringify(controls)}`);
    });
  }
});

describe("the island with the keyboard alone", () => {
  let island, editor;
  after(async () => {
    editor?.kill();
    await island?.stop();
  });

  it("reaches every page with the arrow keys and their controls with Tab, and Escape gives the keys back", async () => {
    island = await Island.start();
    // The user types in an editor, then clicks into the island.
    editor = userWindow({});
    await windowAppears("^Editor$", "--name");
    await waitFor(() => {
      x("xdotool", "type", "a");
      return editor.typed().includes("a");
    }, "typing in the editor");
    await island.clickOn("#island"); // the user gives it the focus
    await waitFor(async () => (await island.view()) === "expanded", "the panel");
    // Keys go to the window that has the focus: the window manager hands it over after the click.
    await waitFor(() => island.script("return document.hasFocus()"), "the island's window focused");
    const focused = () =>
      island.script(
        "const f = document.activeElement; return f ? [f.className, f.dataset.page ?? '', f.closest('.pg')?.dataset.page ?? ''] : null",
      );
    x("xdotool", "key", "Tab");
    await waitFor(async () => (await focused())?.[0].includes("tab"), "a tab focused");
    x("xdotool", "mousemove", "960", "900"); // the pointer leaves; the keys hold the panel
    const pages = ["media", "timer", "shelf", "meet", "notes", "ai", "settings"];
    const start = pages.indexOf((await focused())[1]);
    for (let i = 1; i <= pages.length; i++) {
      const want = pages[(start + i) % pages.length];
      x("xdotool", "key", "Right");
      await waitFor(
        async () =>
          (await focused())?.[1] === want &&
          (await island.script("return document.getElementById('island').dataset.tab")) === want,
        `the ${want} page`,
      );
    }
    assert.equal(await island.view(), "expanded");
    // Tab goes from the tab list into the page shown, and only into it.
    x("xdotool", "key", "Right");
    await waitFor(async () => (await focused())?.[1] === "timer", "the timer page");
    x("xdotool", "key", "Tab");
    await waitFor(async () => (await focused())?.[2] === "timer", "the focus on the timer's controls");
    assert.equal(
      await island.script(
        "const f = document.activeElement; return f.matches(':focus-visible') && getComputedStyle(f).outlineStyle !== 'none'",
      ),
      true,
      "the focus shows",
    );
    const before = editor.typed();
    x("xdotool", "key", "Escape");
    await waitFor(async () => (await island.view()) !== "expanded", "folded by Escape");
    assert.equal(await island.script("return document.activeElement === document.body"), true);
    // The keys reach the editor again, without a click.
    await waitFor(() => island.script("return !document.hasFocus()"), "the island letting go");
    x("xdotool", "type", "back");
    await waitFor(() => editor.typed().slice(before.length).includes("back"), "typing reaching the editor again");
  });
});

// GNOME's "Reduce animation" and "High contrast" reach the island through GTK's settings.
describe("the desktop's reduced motion and high contrast", () => {
  const running = (island) =>
    island.script(
      "return document.getAnimations().filter((a) => a instanceof CSSAnimation && a.playState === 'running').length",
    );
  // Files dragged over the island, as the host tells it: the drop view's icon bobs.
  const dragOver = async (island) => {
    await island.script("window.__vorlin.emit('file-drag', { type: 'enter', count: 1 })");
    await waitFor(async () => (await island.view()) === "drop", "the drop view");
  };
  let island;
  after(() => island?.stop());

  it("stops the island's animations and gives it a high-contrast palette", async () => {
    // As on a desktop that animates.
    island = await Island.start();
    await dragOver(island);
    await waitFor(async () => (await running(island)) > 0, "the drop view's animation");
    await island.stop();

    const home = newHome();
    mkdirSync(join(home, "config", "gtk-3.0"), { recursive: true });
    writeFileSync(
      join(home, "config", "gtk-3.0", "settings.ini"),
      "[Settings]\ngtk-enable-animations=false\ngtk-theme-name=HighContrast\n",
    );
    island = await Island.start({}, home);
    assert.deepEqual((await island.call("desktop_look")).value, { reduceMotion: true, highContrast: true });
    await waitFor(
      () =>
        island.script(
          "return ['reduce-motion', 'high-contrast'].every((c) => document.documentElement.classList.contains(c))",
        ),
      "the desktop's look on the page",
    );
    await dragOver(island);
    assert.equal(await running(island), 0);
    const faint = await island.script(
      "return getComputedStyle(document.documentElement).getPropertyValue('--faint').trim()",
    );
    const fg = await island.script("return getComputedStyle(document.documentElement).getPropertyValue('--fg').trim()");
    assert.equal(faint, fg, "faint text at full strength");
  });
});
