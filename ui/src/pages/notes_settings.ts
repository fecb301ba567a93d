// The Notes section of Settings: the prompter strip's width and text size, its shortcut, and
// how it behaves in calls and screen shares.
import type { InterfaceContext } from "../context";
import { scope, setAttr } from "../helpers";
import {
  HotkeyField,
  renderSwitches,
  switchIn,
  switchRow,
  wireSwitches,
  type SettingsSection,
  type Switch,
} from "./settings_parts";

const SWITCHES: Record<string, Switch> = {
  "notes.hideFromShare": {
    label: "Hide from screen sharing",
    get: (s) => s.notes.hideFromShare,
    set: (s, on) => (s.notes.hideFromShare = on),
  },
  "notes.offerInCalls": {
    label: "Offer notes when a call starts",
    get: (s) => s.notes.offerInCalls,
    set: (s, on) => (s.notes.offerInCalls = on),
  },
  "notes.mirror": {
    label: "Mirror text (glass teleprompter)",
    get: (s) => s.notes.mirror,
    set: (s, on) => (s.notes.mirror = on),
  },
  "notes.voice": {
    label: "Voice sync (beta, on this computer only)",
    get: (s) => s.notes.voice,
    set: (s, on) => (s.notes.voice = on),
  },
};

export class NotesSettings implements SettingsSection {
  readonly id = "notes";
  readonly label = "Notes";
  private readonly shortcut: HotkeyField;

  constructor(
    private ctx: InterfaceContext,
    /** Draws the strip again after its look changed. */
    private restyle: () => void,
  ) {
    this.shortcut = new HotkeyField(
      ctx,
      "notes",
      (h) => ctx.backend.call("notes_set_hotkey", h),
      (h) => (ctx.settings.notes.hotkey = h),
    );
  }

  markup(): string {
    return `<div class="cols"><div>
    <label class="lbl">Strip width <span class="w-val"></span></label><input type="range" class="slider w-slider" min="420" max="900" step="20" aria-label="Strip width">
    <label class="lbl">Text size <span class="f-val"></span></label><input type="range" class="slider f-slider" min="16" max="44" step="2" aria-label="Text size">
    <label class="lbl">Pause / resume shortcut</label>
    ${HotkeyField.markup(
      "notes",
      [
        ["3,80,Ctrl+Alt+P", "Ctrl+Alt+P"],
        ["6,119,Ctrl+Shift+F8", "Ctrl+Shift+F8"],
        ["6,121,Ctrl+Shift+F10", "Ctrl+Shift+F10"],
      ],
      "Pause / resume shortcut",
    )}</div>
    <div>${Object.entries(SWITCHES)
      .map(([key, sw]) => switchRow(key, sw.label))
      .join("")}</div></div>
    <p class="hint notes-hint"></p>`;
  }

  wire(root: HTMLElement, redraw: () => void): void {
    const { q } = scope(root);
    const restyled = () => {
      redraw();
      this.restyle();
    };
    wireSwitches(root, this.ctx, SWITCHES, restyled);
    this.shortcut.wire(root, redraw);
    // The value follows the thumb at once; it is saved once it settles.
    const slider = (sel: string, key: "width" | "fontSize") => {
      const input = q<HTMLInputElement>(sel);
      input.addEventListener("input", () => {
        this.ctx.settings.notes[key] = Number(input.value);
        restyled();
      });
      input.addEventListener("change", () => this.ctx.save());
    };
    slider(".w-slider", "width");
    slider(".f-slider", "fontSize");
  }

  render(root: HTMLElement): void {
    const { q } = scope(root);
    const s = this.ctx.settings;
    renderSwitches(root, s, SWITCHES);
    q<HTMLInputElement>(".w-slider").value = String(s.notes.width);
    q<HTMLInputElement>(".f-slider").value = String(s.notes.fontSize);
    setAttr(q(".w-slider"), "aria-valuetext", `${s.notes.width} pixels`);
    setAttr(q(".f-slider"), "aria-valuetext", `${s.notes.fontSize} pixels`);
    q(".w-val").textContent = `${s.notes.width}px`;
    q(".f-val").textContent = `${s.notes.fontSize}px`;
    this.ctx.backend.call("notes_hotkey_status").then(
      (st) =>
        this.shortcut.show(root, st.label || s.notes.hotkey.label, !st.ok && !!(st.label || s.notes.hotkey.label)),
      () => {},
    );
    const hiding = !!this.ctx.platform?.captureHiding;
    q(".notes-hint").textContent = hiding
      ? "Hidden from screen sharing uses the desktop's own capture protection. Voice sync runs on this computer; nothing is recorded or sent anywhere."
      : "This desktop cannot hide a window from screen sharing: others may see the notes while you share your screen. Voice sync runs on this computer; nothing is recorded or sent anywhere.";
    const hideSwitch = switchIn(root, "notes.hideFromShare");
    hideSwitch.disabled = !hiding;
    hideSwitch.closest(".row")!.classList.toggle("unavailable", !hiding);
  }
}
