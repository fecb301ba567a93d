import { describe, expect, it } from "vitest";
import { FocusTimer, PRESETS, countdownText } from "../src/timer";
import { accentFromPixels, appName, peekLive, progressAt, rgbToHsl } from "../src/media";
import { badgeText, describeAll, dropInto, extensionOf, hueOf, SHELF_LIMIT, sizeText } from "../src/shelf";
import { contrastText, drawnTheme, toneOf } from "../src/themes";
import { chooseView, compactMode, newIslandModel, wantedWindow, type Situation } from "../src/views";

const MIN = 60_000;
const T0 = 1_800_000_000_000;

describe("chooseView", () => {
  const calm: Situation = { timerDone: false, prompterOn: false, earbudsPopup: false, peek: false, compactMode: "" };
  const notice = { icon: "mic", title: "t", sub: "", ms: 3000 };
  it.each([
    ["nothing", {}, {}, "idle"],
    ["a drag beats the alert and a notice", { dragIn: true, notice, noticeUntil: T0 + 1 }, { timerDone: true }, "drop"],
    ["the alert beats the prompter", {}, { timerDone: true, prompterOn: true }, "alert"],
    ["the prompter beats a notice", { notice, noticeUntil: T0 + 1 }, { prompterOn: true }, "prompter"],
    ["a notice while closed", { notice, noticeUntil: T0 + 1 }, {}, "notice"],
    ["a notice whose time ran out", { notice, noticeUntil: T0 }, {}, "idle"],
    ["a calm notice while hovered", { notice, noticeUntil: T0 + 1, hovered: true }, {}, "expanded"],
    [
      "an urgent notice while hovered",
      { notice: { ...notice, urgent: true }, noticeUntil: T0 + 1, hovered: true },
      {},
      "notice",
    ],
    ["pinned open", { pinnedUntil: T0 + 1 }, {}, "expanded"],
    ["the earbuds popup beats a peek", {}, { earbudsPopup: true, peek: true }, "device"],
    ["a peek beats the compact line", {}, { peek: true, compactMode: "media" }, "peek"],
    ["compact", {}, { compactMode: "timer" }, "compact"],
  ])("%s", (_name, model, situation, view) => {
    const m = { ...newIslandModel(), ...model } as any;
    expect(chooseView(m, { ...calm, ...situation } as Situation, T0)).toBe(view);
  });
});

describe("compact mode", () => {
  it.each([
    [[true, true, true, true, true], "call"],
    [[false, true, true, true, true], "meeting"],
    [[false, false, true, true, true], "earbuds"],
    [[false, false, false, true, true], "both"],
    [[false, false, false, true, false], "media"],
    [[false, false, false, false, true], "timer"],
    [[false, false, false, false, false], ""],
  ] as [[boolean, boolean, boolean, boolean, boolean], string][])("%j → %s", (flags, mode) =>
    expect(compactMode(...flags)).toBe(mode),
  );
});

describe("window size", () => {
  it.each([
    [124, 26, 1, 180, 74],
    [460, 300, 1.15, 594, 401],
    [460, 300, 0.9, 465, 314],
    [460, 300, 1, 516, 348],
    [150, 26, 1.15, 237, 86],
  ])("%d×%d at %d", (w, h, s, ww, wh) => expect(wantedWindow(w, h, s)).toEqual({ width: ww, height: wh }));
});

describe("focus timer", () => {
  const at = (t: FocusTimer, now: number) => t.remainingMs(now);
  it("keeps an idle length between 1 and 300 minutes and leaves the preset", () => {
    const t = new FocusTimer();
    t.choose(PRESETS[1]);
    t.adjust(1, T0);
    expect([t.durationMs, t.label, t.presetId]).toEqual([6 * MIN, "Timer", ""]);
    for (let i = 0; i < 10; i++) t.adjust(-1, T0);
    expect(t.durationMs).toBe(MIN);
    t.adjust(400, T0);
    expect(t.durationMs).toBe(300 * MIN);
  });
  it("runs, pauses, resumes for what was left, and ends once", () => {
    const t = new FocusTimer();
    let changes = 0;
    let dones = 0;
    t.onChange = () => changes++;
    t.onDone = () => dones++;
    t.start(T0);
    t.start(T0 + 1000); // ignored while running
    t.pause(T0 + 21 * MIN);
    expect([t.status, at(t, T0 + 99 * MIN)]).toEqual(["paused", 4 * MIN]);
    t.pause(T0); // not running: nothing, no change call
    t.start(T0 + 30 * MIN);
    expect(at(t, T0 + 30 * MIN)).toBe(4 * MIN);
    t.tick(T0 + 34 * MIN - 1);
    expect(t.status).toBe("running");
    t.tick(T0 + 34 * MIN);
    t.tick(T0 + 35 * MIN);
    expect([t.status, dones, changes]).toEqual(["done", 1, 4]);
  });
  it("lengthens and shortens a run within its limits", () => {
    const t = new FocusTimer();
    t.start(T0);
    t.adjust(-1, T0 + 25 * MIN - 30_000); // 30 s left, minus a minute
    expect(at(t, T0 + 25 * MIN - 30_000)).toBe(0);
    expect(t.durationMs).toBe(24 * MIN); // 25 minutes less one; never below a minute
    const u = new FocusTimer();
    u.adjust(400, T0);
    u.start(T0);
    u.adjust(-1, T0 + 30_000); // 299:30 left... then plus
    u.adjust(5, T0 + 30_000);
    expect(at(u, T0 + 30_000)).toBe(300 * MIN);
  });
  it("restarts from done with the added minutes, and is dismissed", () => {
    const t = new FocusTimer();
    t.start(T0);
    t.tick(T0 + 25 * MIN);
    t.adjust(0, T0);
    expect(t.status).toBe("done");
    t.adjust(5, T0 + 26 * MIN);
    expect([t.status, t.durationMs, at(t, T0 + 26 * MIN)]).toEqual(["running", 5 * MIN, 5 * MIN]);
    t.tick(T0 + 31 * MIN);
    t.dismiss();
    expect([t.status, t.remainingWhenPaused]).toEqual(["idle", 5 * MIN]);
  });
  it("stops a run without an alert when a preset is chosen", () => {
    const t = new FocusTimer();
    let dones = 0;
    t.onDone = () => dones++;
    t.start(T0);
    t.choose(PRESETS[3]);
    t.tick(T0 + 99 * MIN);
    expect([t.status, t.durationMs, dones]).toEqual(["idle", 50 * MIN, 0]);
  });
  it.each([
    [25 * MIN, "25:00"],
    [59_001, "1:00"],
    [59_000, "0:59"],
    [1, "0:01"],
    [0, "0:00"],
    [60 * MIN, "1:00:00"],
    [65 * MIN, "1:05:00"],
  ])("countdownText(%d) = %s", (ms, text) => expect(countdownText(ms)).toBe(text));
});

describe("media helpers", () => {
  it.each([
    ["a new track within its time", {}, T0 + 1, true],
    ["its time ran out", {}, T0, false],
    ["no record to show", null, T0 + 1, false],
  ])("peek: %s", (_name, media, until, live) => expect(peekLive(media, until, T0)).toBe(live));

  it.each([
    ["Spotify.exe", "Spotify"],
    ["Microsoft.ZUNEMUSIC_8wekyb3d8bbwe!Microsoft.ZuneMusic", "Media Player"],
    ["C:\\Tools\\Player.EXE", "Player"],
    ["Vendor.App_x!Reader", "Reader"],
    ["org.mpris.MediaPlayer2.firefox.instance_1_42", "Firefox"],
    ["/usr/bin/mpv", "mpv"],
    ["firefox-esr", "Firefox"],
    ["chromium", "Chromium"],
    ["google-chrome", "Chrome"],
    ["org.gnome.Rhythmbox3", "Rhythmbox"],
    ["io.github.celluloid_player.Celluloid", "Celluloid"],
    ["de.haeckerfelix.Shortwave", "Shortwave"],
    ["Music Box", "Music Box"],
    ["", ""],
  ])("appName(%s) = %s", (id, name) => expect(appName(id)).toBe(name));

  it("derives a light accent from artwork", () => {
    const fill = (r: number, g: number, b: number) => Array.from({ length: 576 }, () => [r, g, b, 255]).flat();
    expect(accentFromPixels(fill(128, 128, 128))).toBe("hsl(220 45% 66%)");
    expect(accentFromPixels(fill(255, 0, 0))).toBe("hsl(0 100% 66%)");
    expect(rgbToHsl(0, 0, 255)).toEqual([240, 100, 50]);
    expect(rgbToHsl(0, 255, 0)).toEqual([120, 100, 50]);
  });

  it("interpolates progress and never runs past the end", () => {
    const rec = { playing: true, positionMs: 60_000, durationMs: 65_000, sampledAt: T0 };
    expect(progressAt(rec, T0 + 10_000)).toEqual({ positionMs: 65_000, durationMs: 65_000 });
    expect(progressAt({ ...rec, playing: false }, T0 + 10_000)?.positionMs).toBe(60_000);
    expect(progressAt({ ...rec, durationMs: 0 }, T0)).toBeNull();
    expect(progressAt({ ...rec, positionMs: null }, T0)).toBeNull();
    expect(progressAt(null, T0)).toBeNull();
  });
});

describe("shelf helpers", () => {
  it("describes any number of paths in batches, keeping the absent ones in their place", async () => {
    const paths = Array.from({ length: 450 }, (_, i) => `/p/${i}${i % 3 ? ".txt" : ".gone"}`);
    const batches: number[] = [];
    const tiles = await describeAll(paths, (batch) => {
      batches.push(batch.length);
      return Promise.resolve(
        batch
          .filter((p) => !p.endsWith(".gone"))
          .map((path) => ({ path, name: path.slice(3), size: 1, isDir: false, iconUrl: null })),
      );
    });
    expect(batches).toEqual([200, 200, 50]);
    expect(tiles.map((t) => t.path)).toEqual(paths);
    expect(tiles.filter((t) => t.missing).length).toBe(150);
    expect(tiles[0]).toEqual({
      path: "/p/0.gone",
      name: "0.gone",
      size: 0,
      isDir: false,
      iconUrl: null,
      missing: true,
    });
  });
  it.each([
    ["new ones after the rest, each once", ["/a"], ["/b", "/a", "/b", "/c"], ["/b", "/c"], 0],
    ["up to the limit", Array.from({ length: SHELF_LIMIT - 1 }, (_, i) => `/${i}`), ["/x", "/y", "/z"], ["/x"], 2],
    ["nothing on a full shelf", Array.from({ length: SHELF_LIMIT }, (_, i) => `/${i}`), ["/x"], [], 1],
  ])("a drop: %s", (_, current, dropped, fresh, refused) => {
    expect(dropInto(current, dropped)).toEqual({ fresh, refused });
  });
  it.each([
    ["README", "READ", 268],
    ["archive.", "FILE", 0],
    ["report.final.docx", "DOCX", 215],
    ["photo.JPEG", "JPEG", 285],
    ["x.py", "PY", 217],
    ["x.html", "HTML", 357],
    ["x.json", "JSON", 290],
    ["x.log", "LOG", 58],
  ])("%s → %s, hue %d", (name, badge, hue) => {
    expect(badgeText(name)).toBe(badge);
    expect(hueOf(extensionOf(name))).toBe(hue);
  });
  it.each([
    [812, "812 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1048, "1.0 KB"],
    [4.2 * 1024 * 1024, "4.2 MB"],
    [37 * 1024 ** 3, "37 GB"],
    [1024 * 1024 - 1, "1024 KB"],
    [5 * 1024 ** 5, "5120 TB"],
  ])("sizeText(%d) = %s", (bytes, text) => expect(sizeText(bytes)).toBe(text));
});

describe("themes", () => {
  it.each([
    ["#005fb8", "#fff"],
    ["#4cc2ff", "#000"],
    ["#0078d4", "#000"],
    ["#ffffff", "#000"],
    ["#000000", "#fff"],
  ])("contrastText(%s) = %s", (c, t) => expect(contrastText(c)).toBe(t));

  it("follows the desktop for system and falls back to black", () => {
    expect(drawnTheme("system", { dark: false, accent: "#005fb8", accentBase: "#005fb8" })).toBe("light");
    expect(drawnTheme("system", { dark: true, accent: "#005fb8", accentBase: "#005fb8" })).toBe("black");
    expect(drawnTheme("system", null)).toBe("black");
    expect(drawnTheme("sand", null)).toBe("sand");
    expect([toneOf("sand"), toneOf("light"), toneOf("midnight")]).toEqual(["light", "light", "dark"]);
  });
});
