import { describe, expect, it } from "vitest";
import { defaultSettings, normaliseSettings, noHotkey, welcomeScript } from "../src/settings";

describe("normaliseSettings", () => {
  it("gives exactly the defaults for nothing stored", () => {
    for (const stored of [{}, null, undefined, "text", 42, []]) {
      expect(normaliseSettings(stored)).toEqual(defaultSettings());
    }
    const s = normaliseSettings({});
    expect(s.notes.scripts).toEqual([welcomeScript()]);
    expect(s.notes.activeId).toBe("welcome");
  });

  it.each([
    ["an old theme name", { theme: "dark" }, (s: any) => expect(s.theme).toBe("black")],
    ["a known theme", { theme: "light" }, (s: any) => expect(s.theme).toBe("light")],
    ["a theme of the wrong type", { theme: 3 }, (s: any) => expect(s.theme).toBe("black")],
    [
      "a hotkey whose vk is text",
      { hotkey: { mods: 12, vk: "65", label: "Win+Shift+A" } },
      (s: any) => expect(s.hotkey).toEqual(noHotkey()),
    ],
    [
      "a stored hotkey replaces the default whole",
      { hotkey: { mods: 3, vk: 77, label: "Ctrl+Alt+M", extra: 1 } },
      (s: any) => expect(s.hotkey).toEqual({ mods: 3, vk: 77, label: "Ctrl+Alt+M", extra: 1 }),
    ],
    [
      "a hotkey whose label is not text (it would throw at start)",
      { hotkey: { mods: 3, vk: 77, label: 5 } },
      (s: any) => expect(s.hotkey).toEqual(noHotkey()),
    ],
    ["a hotkey without mods or label", { hotkey: { vk: 65 } }, (s: any) => expect(s.hotkey).toEqual(noHotkey())],
    [
      "strip width and text size outside their sliders",
      { notes: { width: -5, fontSize: 9999 } },
      (s: any) => expect([s.notes.width, s.notes.fontSize]).toEqual([420, 44]),
    ],
    [
      "strip width and text size that are no numbers",
      { notes: { width: "wide", fontSize: null } },
      (s: any) => expect([s.notes.width, s.notes.fontSize]).toEqual([640, 24]),
    ],
    ["an unknown size", { size: "huge" }, (s: any) => expect(s.size).toBe("medium")],
    ["a calendar link that is no text", { calendarUrl: 5 }, (s: any) => expect(s.calendarLinks).toEqual([])],
    [
      "the one link of an earlier version",
      { calendarUrl: " https://cal.example/a.ics " },
      (s: any) =>
        expect([s.calendarLinks, s.calendarUrl]).toEqual([
          [{ name: "Calendar", url: "https://cal.example/a.ics" }],
          undefined,
        ]),
    ],
    [
      "links beside an old one, and links that are no links",
      {
        calendarUrl: "https://old.example/x.ics",
        calendarLinks: [
          { name: "Team", url: "https://t.example/t.ics" },
          5,
          { name: 1, url: "https://u.example" },
          { url: 2 },
        ],
      },
      (s: any) =>
        expect(s.calendarLinks).toEqual([
          { name: "Team", url: "https://t.example/t.ics" },
          { name: "", url: "https://u.example" },
        ]),
    ],
    [
      "desktop calendar choices that are a list",
      { desktopCalendars: ["a"] },
      (s: any) => expect(s.desktopCalendars).toEqual({}),
    ],
    ["aiManual that is not a list", { aiManual: { a: 1 } }, (s: any) => expect(s.aiManual).toEqual([])],
    ["aiBudgets that is a list", { aiBudgets: [5] }, (s: any) => expect(s.aiBudgets).toEqual({})],
    ["aiBudgets null", { aiBudgets: null }, (s: any) => expect(s.aiBudgets).toEqual({})],
    [
      "notes with only a font size",
      { notes: { fontSize: 30 } },
      (s: any) => expect(s.notes).toEqual({ ...defaultSettings().notes, fontSize: 30 }),
    ],
    [
      "an empty script list",
      { notes: { scripts: [] } },
      (s: any) => expect(s.notes.scripts).toEqual([welcomeScript()]),
    ],
    [
      "an active id that names no script",
      { notes: { scripts: [{ id: "abc1234", title: "T", text: "x" }], activeId: "gone" } },
      (s: any) => expect(s.notes.activeId).toBe("abc1234"),
    ],
    [
      "a notes hotkey without vk",
      { notes: { hotkey: { label: "Ctrl+Alt+P" } } },
      (s: any) => expect(s.notes.hotkey).toEqual(noHotkey()),
    ],
    [
      "values it does not check (the meeting page reads a lead that is no number as 10)",
      { meetingLeadMin: "ten" },
      (s: any) => expect(s.meetingLeadMin).toBe("ten"),
    ],
    ["a key of a later version", { futureKey: { a: 1 } }, (s: any) => expect(s.futureKey).toEqual({ a: 1 })],
  ])("repairs %s", (_name, stored, check) => {
    check(normaliseSettings(stored));
  });

  it("does not share the defaults' objects between records", () => {
    const a = normaliseSettings({});
    a.notes.scripts.push({ id: "x", title: "x", text: "x" });
    a.aiManual.push({} as any);
    expect(normaliseSettings({}).notes.scripts).toHaveLength(1);
    expect(normaliseSettings({}).aiManual).toHaveLength(0);
  });
});
