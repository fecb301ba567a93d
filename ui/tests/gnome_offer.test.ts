import { describe, expect, it } from "vitest";

import type { DesktopShortcuts, MicStatus, PlatformInfo } from "../src/backend/types";
import { shouldAddToGnome } from "../src/gnome_offer";

describe("adding the shortcuts to GNOME's at the first start", () => {
  const wayland = { os: "linux", session: "wayland", display: "x11", captureHiding: false } as PlatformInfo;
  const x11: PlatformInfo = { ...wayland, session: "x11" };
  const gnome: DesktopShortcuts = { available: true, mute: null, notes: null };
  const mic = (hotkeyVia: MicStatus["hotkeyVia"], hotkeyDesktop: MicStatus["hotkeyDesktop"] = "") =>
    ({ hotkey: "Win+Shift+A", hotkeyVia, hotkeyDesktop }) as MicStatus;
  it.each([
    // offered before, platform, GNOME's shortcuts, how the island's are heard → add
    [false, wayland, gnome, mic("x11"), true],
    [false, wayland, gnome, mic(""), true], // the keys are taken for an X grab: GNOME may have them free
    [true, wayland, gnome, mic("x11"), false], // once only
    [false, x11, gnome, mic("x11"), false], // an X11 session hears the grab in every window
    [false, wayland, { ...gnome, available: false }, mic("x11"), false], // not GNOME
    [false, wayland, { ...gnome, mute: "<Super>m" }, mic("x11"), false], // there already
    [false, wayland, gnome, mic("portal"), false], // the portal binds them (GNOME 48)
    [false, wayland, gnome, mic("", "declined"), false], // the user said no in the portal's dialog
    [false, null, gnome, mic("x11"), false],
  ] as const)("offered %s, %o, %o, %o → %s", (offered, platform, ds, status, add) => {
    expect(shouldAddToGnome(offered, platform, ds, status)).toBe(add);
  });
});
