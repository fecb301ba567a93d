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
}

/** The shortcut for a key press; "ignore" for keys that are no shortcut at all, "needs-modifier"
 * for a plain key that only works with a modifier. */
export function hotkeyFromPress(e: KeyPress): Hotkey | "ignore" | "needs-modifier" {
  const vk = vkFromCode(e.code);
  if (vk === null) return "ignore";
  const mods = (e.altKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.shiftKey ? 4 : 0) | (e.metaKey ? 8 : 0);
  const alone = (vk >= 112 && vk <= 135) || vk === 19 || vk === 145;
  if (mods === 0 && !alone) return "needs-modifier";
  const names = [e.metaKey && "Win", e.ctrlKey && "Ctrl", e.altKey && "Alt", e.shiftKey && "Shift"].filter(Boolean);
  const key = e.code.replace(/^(Key|Digit)/, "");
  return { mods, vk, label: [...names, key].join("+") };
}

/** The label a user of this desktop reads: the Windows key is Super here. */
export function displayLabel(label: string): string {
  return label.replace(/\bWin\b/g, "Super");
}
