// GNOME under Wayland gives an X key grab the keys only while an X11 window has the focus, and
// its portal (before GNOME 48) has no global shortcuts: there the island's shortcuts work in
// every window only as GNOME's own. At its first start on such a desktop the island adds them
// there, on keys GNOME has free, and says so once, with Undo.
import { subscribe, type Backend, type DesktopShortcuts, type MicStatus, type PlatformInfo } from "./backend/types";
import type { InterfaceContext } from "./context";
import { displayLabel } from "./recorder";

/** Whether to add them now: the first start, a Wayland session on GNOME, none there yet, and the
 * shortcuts registered without the desktop's portal (which binds them itself where it can, and
 * whose dialog the user may have declined: that choice stands). */
export function shouldAddToGnome(
  offered: boolean,
  platform: PlatformInfo | null,
  ds: DesktopShortcuts,
  mic: MicStatus,
): boolean {
  return (
    !offered &&
    platform?.session === "wayland" &&
    ds.available &&
    !ds.mute &&
    mic.hotkeyVia !== "portal" &&
    mic.hotkeyDesktop === ""
  );
}

/** The first microphone status after the shortcuts' registration (it names the keys), once the
 * desktop is not asking the user about them any more. */
function registered(backend: Backend): Promise<MicStatus> {
  return new Promise((resolve) => {
    let done = false;
    const take = (s: MicStatus) => {
      if (done || !s.hotkey || s.hotkeyDesktop === "asking") return;
      done = true;
      resolve(s);
    };
    subscribe(backend, [{ mic: take }]);
  });
}

export async function offerGnomeShortcuts(ctx: InterfaceContext): Promise<void> {
  const b = ctx.backend;
  if (ctx.settings.gnomeShortcutsOffered) return;
  const ds = await b.call("desktop_shortcuts_status");
  if (!ds.available || ctx.platform?.session !== "wayland") return;
  const mic = await registered(b);
  const add = shouldAddToGnome(ctx.settings.gnomeShortcutsOffered, ctx.platform, ds, mic);
  ctx.settings.gnomeShortcutsOffered = true;
  ctx.save();
  if (!add) return;
  const added = await b.call("desktop_shortcuts_install");
  if (!added.mute) return;
  // A first choice GNOME has taken is said first: the keys the user may know are not the island's.
  const taken = added.taken[0];
  ctx.notice({
    icon: "micOff",
    title: taken ? `${displayLabel(taken.label)} is GNOME's` : "Mute in every app",
    sub: `${displayLabel(added.mute)} is now a GNOME shortcut`,
    ms: 12_000,
    action: {
      label: "Undo",
      run: () => {
        b.call("desktop_shortcuts_remove").then(
          () => ctx.toast("Removed from GNOME's keyboard shortcuts"),
          () => ctx.toast("GNOME's keyboard shortcuts could not be changed"),
        );
      },
    },
  });
}
