// Turning key presses into a shortcut.
import type { Hotkey } from "./settings";

/** The virtual-key code of a physical key, or null for keys a shortcut cannot use. */
export function vkFromCode(code: string): number | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1].charCodeAt(0);
  m = /^Digit([0-9])$/.exec(code);
  if (m) return 48 + Number(m[1]);
  m = /^F([0-9]{1,2})$/.exec(code);
  if (m && Number(m[1]) >= 1 && Number(m[1]) <= 24) return 111 + Number(m[1]);
  const named: Record<string, number> = {
    Space: 32,
    Pause: 19,
    ScrollLock: 145,
    Insert: 45,
    Home: 36,
    End: 35,
    PageUp: 33,
    PageDown: 34,
  };
  return named[code] ?? null;
}

export interface KeyPress {
  code: string;
  altKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  /** Whether a Super key is held, where the recorder saw it go down (see superKeyHeld). */
  superKey?: boolean;
}

const SUPER_CODES = new Set(["MetaLeft", "MetaRight", "OSLeft", "OSRight"]);
const SUPER_KEYS = new Set(["Meta", "Super", "OS", "Hyper"]);

/** Follows the Super keys through a recorder's keydown and keyup events. WebKitGTK's metaKey is
 * the Meta modifier, which X keyboards usually put on Alt, not Super; the Super key's own
 * events are what tell that it is held. */
export function superKeyHeld(): { track(e: KeyboardEvent): boolean; held(): boolean; reset(): void } {
  const down = new Set<string>();
  return {
    track(e) {
      if (SUPER_CODES.has(e.code) || SUPER_KEYS.has(e.key)) {
        if (e.type === "keydown") down.add(e.code || e.key);
        else down.delete(e.code || e.key);
      }
      return down.size > 0;
    },
    held: () => down.size > 0,
    reset: () => down.clear(),
  };
}

/** The shortcut for a key press; "ignore" for keys that are no shortcut at all, "needs-modifier"
 * for a plain key that only works with a modifier. */
export function hotkeyFromPress(e: KeyPress): Hotkey | "ignore" | "needs-modifier" {
  const vk = vkFromCode(e.code);
  if (vk === null) return "ignore";
  const superKey = e.superKey || (e.metaKey && !e.altKey);
  const mods = (e.altKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.shiftKey ? 4 : 0) | (superKey ? 8 : 0);
  const alone = (vk >= 112 && vk <= 135) || vk === 19 || vk === 145;
  if (mods === 0 && !alone) return "needs-modifier";
  const names = [superKey && "Win", e.ctrlKey && "Ctrl", e.altKey && "Alt", e.shiftKey && "Shift"].filter(Boolean);
  const key = e.code.replace(/^(Key|Digit)/, "");
  return { mods, vk, label: [...names, key].join("+") };
}

/** The mouse's side buttons as shortcut keys (X's buttons 8 and 9; the browser's 3 and 4): the
 * virtual-key codes of the first and second extra button. */
export const BACK_BUTTON = 0x05;
export const FORWARD_BUTTON = 0x06;
export const isMouseButton = (vk: number) => vk === BACK_BUTTON || vk === FORWARD_BUTTON;

/** The shortcut for a press of a mouse button, or "ignore" for the usual buttons. */
export function hotkeyFromButton(e: Omit<KeyPress, "code"> & { button: number }): Hotkey | "ignore" {
  const vk = e.button === 3 ? BACK_BUTTON : e.button === 4 ? FORWARD_BUTTON : null;
  if (vk === null) return "ignore";
  const superKey = e.superKey || (e.metaKey && !e.altKey);
  const mods = (e.altKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.shiftKey ? 4 : 0) | (superKey ? 8 : 0);
  const names = [superKey && "Win", e.ctrlKey && "Ctrl", e.altKey && "Alt", e.shiftKey && "Shift"].filter(Boolean);
  return { mods, vk, label: [...names, vk === BACK_BUTTON ? "Mouse Back" : "Mouse Forward"].join("+") };
}

/** A shortcut in GTK's accelerator notation, as GNOME's keyboard settings keep it
 * ("<Shift><Super>a"), in the island's own ("Super+Shift+A"). */
export function acceleratorLabel(accel: string): string {
  const mods = new Set<string>();
  const key = accel.replace(/<([^>]+)>/g, (_, m: string) => {
    const name = m.toLowerCase();
    if (name === "super" || name === "mod4") mods.add("Super");
    else if (name === "primary" || name === "control" || name === "ctrl") mods.add("Ctrl");
    else if (name === "alt" || name === "mod1") mods.add("Alt");
    else if (name === "shift") mods.add("Shift");
    return "";
  });
  const shown = key.length === 1 ? key.toUpperCase() : key.charAt(0).toUpperCase() + key.slice(1);
  return [...["Super", "Ctrl", "Alt", "Shift"].filter((m) => mods.has(m)), shown].join("+");
}

/** The label a user of this desktop reads: the Windows key is Super here. */
export function displayLabel(label: string): string {
  return label.replace(/\bWin\b/g, "Super");
}
