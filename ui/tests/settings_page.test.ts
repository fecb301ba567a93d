import { describe, expect, it } from "vitest";
import { acceleratorLabel, displayLabel, hotkeyFromButton, hotkeyFromPress, vkFromCode } from "../src/recorder";
import type { MicStatus } from "../src/backend/types";
import { resetTimerFrom } from "../src/pages/ai_settings";
import { micTone } from "../src/microphone";
import { callTitle } from "../src/pages/meeting";
import { inCall } from "../src/views";
import { hotkeyStateText, talkStateText } from "../src/pages/meeting_settings";
import { noHotkey } from "../src/settings";

const press = (code: string, mods: Partial<Record<"altKey" | "ctrlKey" | "shiftKey" | "metaKey", boolean>> = {}) => ({
  code,
  altKey: false,
  ctrlKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe("the shortcut recorder", () => {
  it.each([
    ["KeyA", 65],
    ["KeyZ", 90],
    ["Digit0", 48],
    ["Digit9", 57],
    ["F1", 112],
    ["F24", 135],
    ["F25", null],
    ["Space", 32],
    ["Pause", 19],
    ["ScrollLock", 145],
    ["Insert", 45],
    ["Home", 36],
    ["End", 35],
    ["PageUp", 33],
    ["PageDown", 34],
    ["ShiftLeft", null],
    ["ArrowUp", null],
    ["Comma", null],
    ["Numpad1", null],
  ])("vkFromCode(%s) = %s", (code, vk) => expect(vkFromCode(code)).toBe(vk));

  it.each([
    [press("KeyM", { ctrlKey: true, altKey: true }), { mods: 3, vk: 77, label: "Ctrl+Alt+M" }],
    [press("KeyA", { metaKey: true, shiftKey: true }), { mods: 12, vk: 65, label: "Win+Shift+A" }],
    [press("F9", { ctrlKey: true, shiftKey: true }), { mods: 6, vk: 120, label: "Ctrl+Shift+F9" }],
    [press("Digit5", { altKey: true }), { mods: 1, vk: 53, label: "Alt+5" }],
    [press("F9"), { mods: 0, vk: 120, label: "F9" }],
    [press("Pause"), { mods: 0, vk: 19, label: "Pause" }],
    [press("Space"), "needs-modifier"],
    [press("KeyQ"), "needs-modifier"],
    [press("ShiftLeft", { shiftKey: true }), "ignore"],
  ])("%j → %j", (e, result) => expect(hotkeyFromPress(e)).toEqual(result));

  it("calls the Windows key Super on this desktop, keeping the stored label", () => {
    expect(displayLabel("Win+Shift+A")).toBe("Super+Shift+A");
    expect(displayLabel("Ctrl+Alt+M")).toBe("Ctrl+Alt+M");
  });

  it.each([
    ["<Shift><Super>a", "Super+Shift+A"],
    ["<Primary><Alt>p", "Ctrl+Alt+P"],
    ["<Control><Mod1>F12", "Ctrl+Alt+F12"],
    ["Pause", "Pause"],
    ["<Super>space", "Super+Space"],
  ])("reads GNOME's %s as %s", (accel, label) => {
    expect(acceleratorLabel(accel)).toBe(label);
  });
});

describe("reset timers from the add row", () => {
  it.each([
    ["", "rolling", "3", "Give it a name"],
    ["   ", "daily", "03:00", "Give it a name"],
    ["ChatGPT", "rolling", "200", "Hours: a number like 3 or 5"],
    ["ChatGPT", "rolling", "0", "Hours: a number like 3 or 5"],
    ["ChatGPT", "rolling", "abc", "Hours: a number like 3 or 5"],
    ["ChatGPT", "rolling", "", "Hours: a number like 3 or 5"],
    ["Gemini", "daily", "3am", "Time like 03:00"],
    ["Gemini", "daily", "003:00", "Time like 03:00"],
  ] as const)("%j %s %j is refused with %j", (name, mode, value, toast) =>
    expect(resetTimerFrom(name, mode, value, 5)).toBe(toast),
  );

  it("accepts fractional hours and pads a daily time", () => {
    const rolling = resetTimerFrom(" ChatGPT Plus ", "rolling", "2.5", 5);
    expect(rolling).toMatchObject({
      name: "ChatGPT Plus",
      mode: "rolling",
      time: "00:00",
      weekday: 1,
      hours: 2.5,
      startedAt: 5,
    });
    const daily = resetTimerFrom("Gemini", "daily", "3:00", 5);
    expect(daily).toMatchObject({ mode: "daily", time: "03:00", hours: 0 });
    expect((daily as { id: string }).id).toMatch(/^[0-9a-z]{7}$/);
  });
});

describe("what the Meeting section says about the mute shortcut", () => {
  const mic = (hotkeyOk: boolean, hotkeyVia: MicStatus["hotkeyVia"], hotkeyDesktop: MicStatus["hotkeyDesktop"] = "") =>
    ({ hotkey: "Win+Shift+A", hotkeyOk, hotkeyVia, hotkeyDesktop }) as MicStatus;
  it.each([
    // mic, Wayland session, the desktop's own shortcut runs it → the text's start
    [mic(true, "x11"), false, false, "Works in every app."],
    [mic(true, "x11"), true, false, "Heard only in X11 windows."],
    [mic(true, "x11"), true, true, "Works in every app."],
    [mic(true, "portal"), true, false, "Works in every app, through the desktop's shortcuts."],
    [mic(false, ""), true, false, "Another app already uses this shortcut."],
    [mic(false, ""), false, true, "Another app already uses this shortcut."],
    [mic(false, "", "asking"), true, false, "The desktop asks you to confirm the shortcuts"],
    [mic(false, "", "declined"), true, false, "The desktop's shortcuts were declined."],
    [null, true, false, "Works in every app."],
  ] as const)("%o, Wayland %s, desktop %s", (status, wayland, desktop, start) => {
    expect(hotkeyStateText(status, wayland, desktop).startsWith(start)).toBe(true);
  });
});

describe("push to talk", () => {
  const key = { mods: 0, vk: 19, label: "Pause" };
  const mic = (fields: Partial<MicStatus>) =>
    ({
      hotkey: "Win+Shift+A",
      hotkeyOk: true,
      hotkeyVia: "x11",
      talkHotkey: "Pause",
      talkHotkeyOk: true,
      talkHotkeyVia: "x11",
      ...fields,
    }) as MicStatus;
  it.each([
    // mic, the key, Wayland session → the text's start, a problem
    [mic({}), noHotkey(), false, "Hold a key to be heard while muted", false],
    [mic({}), key, false, "While muted, hold it to be heard", false],
    [mic({ talkHotkeyVia: "portal", hotkeyVia: "portal" }), key, true, "While muted, hold it to be heard", false],
    // GNOME under Wayland: the X11 grab hears only X11 windows, and a desktop's own shortcut
    // cannot tell the release.
    [mic({}), key, true, "Heard only in X11 windows here: push to talk needs the desktop's shortcuts portal", true],
    [mic({ talkHotkeyOk: false, talkHotkeyVia: "" }), key, false, "Another app already uses this shortcut", true],
    [
      mic({ talkHotkeyOk: false, talkHotkeyVia: "", hotkeyVia: "portal" }),
      { mods: 0, vk: 6, label: "Mouse Forward" },
      true,
      "Mouse buttons can be shortcuts only on an X11 desktop",
      true,
    ],
  ] as const)("%o with %o, Wayland %s", (status, k, wayland, start, bad) => {
    const [text, problem] = talkStateText(status, k, wayland);
    expect(text.startsWith(start)).toBe(true);
    expect(problem).toBe(bad);
  });

  it("shows the call live while held, muted once let go", () => {
    const base = { muted: true, leaky: [], apps: ["zoom"] } as unknown as MicStatus;
    expect(callTitle(base)).toEqual(["Muted", "red"]);
    expect(callTitle({ ...base, muted: false, talking: true })).toEqual(["Live · Zoom", "green"]);
    expect(callTitle({ ...base, muted: false, talking: true, apps: [] })).toEqual(["Live", "green"]);
  });

  // Without the sound server nothing is known: never "Muted", never "Live", and the call stays
  // shown while the island holds the mute it will put back.
  it.each([
    [{ hasMic: false, serverLost: true, mutedByUs: true }, true, "No sound server"],
    [{ hasMic: false, serverLost: true, mutedByUs: false }, false, "No sound server"],
    [{ hasMic: false, serverLost: false, mutedByUs: true }, false, "No microphone"],
    [{ hasMic: true, serverLost: false, mutedByUs: true, muted: true }, true, "Muted"],
  ])("%o: in a call %s, said %s", (s, call, word) => {
    const status = { muted: false, inUse: false, leaky: [], apps: [], ...s } as unknown as MicStatus;
    expect(inCall(status)).toBe(call);
    expect(micTone(status)[0]).toBe(word);
    if (s.serverLost) expect(callTitle(status)).toEqual(["No sound server", "amber"]);
  });

  it("records the mouse's side buttons, with their modifiers, and no other button", () => {
    const b = (button: number, mods = {}) => ({
      button,
      altKey: false,
      ctrlKey: false,
      shiftKey: false,
      metaKey: false,
      ...mods,
    });
    expect(hotkeyFromButton(b(3))).toEqual({ mods: 0, vk: 5, label: "Mouse Back" });
    expect(hotkeyFromButton(b(4, { ctrlKey: true }))).toEqual({ mods: 2, vk: 6, label: "Ctrl+Mouse Forward" });
    for (const other of [0, 1, 2]) expect(hotkeyFromButton(b(other))).toBe("ignore");
  });
});
