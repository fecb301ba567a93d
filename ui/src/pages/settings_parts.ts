// What the sections of the Settings page share: on/off switches bound to the settings record,
// and the field that records a shortcut.
import { errorText } from "../backend/types";
import type { InterfaceContext } from "../context";
import { displayLabel, hotkeyFromButton, hotkeyFromPress, superKeyHeld } from "../recorder";
import type { Hotkey, Settings } from "../settings";

/** A section of the Settings page, given by the page it belongs to. */
export interface SettingsSection {
  readonly id: string;
  readonly label: string;
  /** Its content, inside the section's box. */
  markup(): string;
  /** Listeners, once; `root` is the section's box, `redraw` renders the page again. */
  wire(root: HTMLElement, redraw: () => void): void;
  /** Brings it up to date while it shows. */
  render(root: HTMLElement): void;
}

/** An on/off setting: its label and where it lives in the settings record. */
export interface Switch {
  label: string;
  get(s: Settings): boolean;
  set(s: Settings, on: boolean): void;
  /** After it changed (saved already). */
  changed?(on: boolean): void | Promise<void>;
}

export function switchRow(key: string, label: string): string {
  return `<div class="row sw-row"><span>${label}</span><button class="switch" role="switch" aria-checked="false" data-key="${key}" aria-label="${label}"><i></i></button></div>`;
}

export function switchIn(root: ParentNode, key: string): HTMLButtonElement {
  return root.querySelector(`.switch[data-key="${key}"]`) as HTMLButtonElement;
}

/** Turns each switch on a click; the record is saved, then the switch's own follow-up runs. */
export function wireSwitches(
  root: ParentNode,
  ctx: InterfaceContext,
  switches: Record<string, Switch>,
  redraw: () => void,
): void {
  for (const [key, spec] of Object.entries(switches)) {
    switchIn(root, key).addEventListener("click", async () => {
      spec.set(ctx.settings, !spec.get(ctx.settings));
      ctx.save();
      redraw();
      await spec.changed?.(spec.get(ctx.settings));
      redraw();
      ctx.render();
    });
  }
}

export function renderSwitches(root: ParentNode, s: Settings, switches: Record<string, Switch>): void {
  for (const [key, spec] of Object.entries(switches)) {
    const el = switchIn(root, key);
    const on = !!spec.get(s);
    el.classList.toggle("on", on);
    el.setAttribute("aria-checked", String(on));
  }
}

/** The shortcut button with its presets: click, then press the keys. */
export class HotkeyField {
  recording = false;
  private redraw = () => {};
  private root: ParentNode | null = null;

  constructor(
    private ctx: InterfaceContext,
    /** The class of the button and of the presets list: "mic" for .mic-rec and .mic-presets. */
    private name: string,
    /** Asks the back end for the keys; whether they are now taken. */
    private register: (h: Hotkey) => Promise<boolean>,
    private store: (h: Hotkey) => void,
    /** Whether the mouse's side buttons can be recorded too (X11 grabs take them). */
    private mouse = false,
  ) {}

  /** `label` says which shortcut it is: a screen reader hears "Mute shortcut: Super+Shift+A". */
  static markup(name: string, presets: [string, string][], label: string): string {
    const options = presets.map(([value, text]) => `<option value="${value}">${text}</option>`).join("");
    return `<div class="row"><button class="rec ${name}-rec" title="Click, then press your keys" data-label="${label}" aria-label="${label}"></button>
      <select class="presets ${name}-presets" aria-label="${label}: presets"><option value="">Presets…</option>${options}</select></div>`;
  }

  /** A side button of the mouse pressed on the island (X's 8 or 9), as the host saw it: the
   * shortcut, while recording. */
  sideButton(button: number, mods: number): void {
    if (!this.mouse || !this.recording) return;
    const r = hotkeyFromButton({
      button: button === 8 ? 3 : 4,
      altKey: !!(mods & 1),
      ctrlKey: !!(mods & 2),
      shiftKey: !!(mods & 4),
      metaKey: false,
      superKey: !!(mods & 8),
    });
    if (r !== "ignore") this.take(r);
  }

  /** Recording ends with these keys. */
  private take(h: Hotkey): void {
    this.recording = false;
    this.root?.querySelector(`.${this.name}-rec`)?.classList.remove("recording");
    void this.apply(h);
  }

  /** Shows the keys, unless it is recording. */
  show(root: ParentNode, label: string, bad = false): void {
    if (this.recording) return;
    const btn = root.querySelector(`.${this.name}-rec`) as HTMLElement;
    btn.textContent = displayLabel(label || "None");
    btn.setAttribute("aria-label", `${btn.dataset.label}: ${btn.textContent}`);
    btn.classList.toggle("bad", bad);
  }

  private async apply(h: Hotkey): Promise<void> {
    let problem = "";
    try {
      // No keys at all (push to talk's "None") takes nothing and is no problem.
      if (!(await this.register(h)) && h.vk !== 0) problem = `${displayLabel(h.label)} is taken by another app`;
    } catch (e) {
      problem = errorText(e);
    }
    this.store(h);
    this.ctx.save();
    if (problem) this.ctx.toast(problem);
    this.redraw();
  }

  wire(root: ParentNode, redraw: () => void): void {
    this.redraw = redraw;
    this.root = root;
    const btn = root.querySelector(`.${this.name}-rec`) as HTMLElement;
    const superKey = superKeyHeld();
    const stop = () => {
      superKey.reset();
      this.recording = false;
      btn.classList.remove("recording");
      redraw();
    };
    btn.addEventListener("click", () => {
      this.recording = true;
      btn.textContent = "Press keys…";
      btn.setAttribute("aria-label", `${btn.dataset.label}: press the keys`);
      btn.classList.add("recording");
      btn.focus();
    });
    btn.addEventListener("keyup", (e) => superKey.track(e));
    btn.addEventListener("keydown", (e) => {
      const superHeld = superKey.track(e);
      if (!this.recording) return;
      e.preventDefault();
      e.stopPropagation();
      if (e.key === "Escape") return stop();
      const r = hotkeyFromPress({
        code: e.code,
        altKey: e.altKey,
        ctrlKey: e.ctrlKey,
        shiftKey: e.shiftKey,
        metaKey: e.metaKey,
        superKey: superHeld,
      });
      if (r === "ignore") return;
      if (r === "needs-modifier") return this.ctx.toast("Add Ctrl, Alt, Shift or Super");
      superKey.reset();
      this.take(r);
    });
    btn.addEventListener("blur", () => this.recording && stop());
    if (this.mouse) {
      // A side button pressed while recording is the shortcut; it must not take the page back.
      // (WebKitGTK tells the page no side button apart: there the host's "side-button" event
      // comes instead, see sideButton.)
      const onButton = (e: MouseEvent) => {
        if (!this.recording || (e.button !== 3 && e.button !== 4)) return;
        e.preventDefault();
        e.stopPropagation();
        if (e.type !== "mousedown") return;
        const r = hotkeyFromButton({
          button: e.button,
          altKey: e.altKey,
          ctrlKey: e.ctrlKey,
          shiftKey: e.shiftKey,
          metaKey: e.metaKey,
          superKey: superKey.held(),
        });
        if (r === "ignore") return;
        superKey.reset();
        this.take(r);
      };
      for (const type of ["mousedown", "mouseup", "auxclick"])
        document.addEventListener(type, onButton as EventListener, true);
    }
    const presets = root.querySelector(`.${this.name}-presets`) as HTMLSelectElement;
    presets.addEventListener("change", () => {
      if (!presets.value) return;
      const [mods, vk, label] = presets.value.split(",");
      presets.value = "";
      void this.apply({ mods: Number(mods), vk: Number(vk), label });
    });
  }
}
