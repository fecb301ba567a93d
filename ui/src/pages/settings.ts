// The Settings page: every setting, saved the moment it changes (sliders once they settle).
import type { DesktopShortcuts, KeyStatus, MicStatus } from "../backend/types";
import { errorText } from "../backend/types";
import type { InterfaceContext } from "../context";
import { escapeHtml, randomId } from "../helpers";
import { icons } from "../icons";
import { PRODUCT_NAME, VERSION } from "../product";
import { displayLabel, hotkeyFromPress, superKeyHeld } from "../recorder";
import type { Hotkey, ResetTimer, Settings, SizeName, ThemeId } from "../settings";
import { THEME_LABELS } from "../themes";
import type { Page } from "./page";

type Section = "general" | "meeting" | "notes" | "ai";
const SECTIONS: Section[] = ["general", "meeting", "notes", "ai"];

interface Switch {
  label: string;
  get(s: Settings): boolean;
  set(s: Settings, on: boolean): void;
}

/** Every on/off setting: its label and where it lives in the settings record. */
const SWITCHES = {
  startWithWindows: {
    label: "Start at login",
    get: (s) => s.startWithWindows,
    set: (s, on) => (s.startWithWindows = on),
  },
  hideInFullscreen: {
    label: "Hide over full-screen apps",
    get: (s) => s.hideInFullscreen,
    set: (s, on) => (s.hideInFullscreen = on),
  },
  timerSound: { label: "Sound when the timer ends", get: (s) => s.timerSound, set: (s, on) => (s.timerSound = on) },
  earbudsPopup: { label: "Earbuds pop-up", get: (s) => s.earbudsPopup, set: (s, on) => (s.earbudsPopup = on) },
  muteAllMics: {
    label: "Mute every mic, not just the default",
    get: (s) => s.muteAllMics,
    set: (s, on) => (s.muteAllMics = on),
  },
  aiClaude: {
    label: "Claude plan limits (Pro / Max) via Claude Code",
    get: (s) => s.aiClaude,
    set: (s, on) => (s.aiClaude = on),
  },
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
} satisfies Record<string, Switch>;
type SwitchId = keyof typeof SWITCHES;

const sw = (id: SwitchId) => {
  const label = SWITCHES[id].label;
  return `<div class="row sw-row"><span>${label}</span><button class="switch" role="switch" aria-checked="false" data-key="${id}" aria-label="${label}"><i></i></button></div>`;
};

/** What the Meeting section says under the mute shortcut: whether it works, and where. Under a
 * Wayland compositor an X11 grab hears the keys only while an X11 window has the focus, unless
 * the desktop's own shortcuts (GNOME's, added from here) run the action. */
export function hotkeyStateText(mic: MicStatus | null, waylandSession: boolean, desktopRunsIt: boolean): string {
  if (mic && !mic.hotkeyOk) return "Another app already uses this shortcut. Pick another.";
  if (mic?.hotkeyVia === "portal") return "Works in every app, through the desktop's shortcuts. Mutes the mic itself.";
  if (mic?.hotkeyVia === "x11" && waylandSession && !desktopRunsIt)
    return "Heard only in X11 windows. For every app, bind vorlin --toggle-mute in the desktop's shortcuts.";
  return "Works in every app. Mutes the mic itself.";
}

/** What the page needs from the rest of the interface. */
export interface SettingsNeeds {
  micStatus: () => MicStatus | null;
  calendarState: () => { events: number; error: string };
  reloadCalendar: () => Promise<void>;
  /** Applies size and theme after they changed. */
  applyTheme: () => void;
}

export class SettingsPage implements Page {
  readonly name = "settings" as const;
  readonly tab = { label: "Settings", icon: "gear", height: 296 } as const;
  section: Section = "general";
  notesHotkeyOk = true;
  captureHiding = false;
  /** Full-screen Wayland apps are out of the island's sight (GNOME: the island runs through XWayland). */
  fullscreenBlind = false;
  /** A Wayland session: the island's own shortcuts may not hear the keys there. */
  waylandSession = false;
  desktopShortcuts: DesktopShortcuts | null = null;
  statuslineCommand = "";
  keyStatus: Record<string, KeyStatus> = {};
  refreshAi: (withSpend: boolean) => void = () => {};
  forgetSpend: (provider: string) => void = () => {};
  private recording: "mic" | "notes" | null = null;
  private q = <T extends HTMLElement = HTMLElement>(sel: string) => document.querySelector(`.pg-settings ${sel}`) as T;
  private qa = <T extends HTMLElement = HTMLElement>(sel: string) =>
    [...document.querySelectorAll(`.pg-settings ${sel}`)] as T[];

  constructor(
    private ctx: InterfaceContext,
    private needs: SettingsNeeds,
  ) {}

  markup(): string {
    const swatches = (["black", "system", "graphite", "midnight", "aurora", "light", "sand"] as const)
      .map(
        (t) =>
          `<button class="swatch sw-${t}" data-theme-id="${t}" title="${THEME_LABELS[t]}" aria-label="${THEME_LABELS[t]} theme"></button>`,
      )
      .join("");
    return `
<nav class="seg set-tabs">
  <button data-section="general">General</button><button data-section="meeting">Meeting</button>
  <button data-section="notes">Notes</button><button data-section="ai">AI</button></nav>
<div class="set-body">
  <section class="set-sec" data-sec="general"><div class="cols">
    <div><label class="lbl">Size</label><div class="seg" data-choice="size"><button data-value="small">S</button><button data-value="medium">M</button><button data-value="large">L</button></div>
      <label class="lbl">Theme</label><div class="swatches">${swatches}</div></div>
    <div>${sw("startWithWindows")}${sw("hideInFullscreen")}${sw("timerSound")}${sw("earbudsPopup")}</div></div>
    <p class="hint fullscreen-hint" hidden>This desktop does not show the island its Wayland windows: it hides only for full-screen X11 apps here.</p>
    <footer class="set-foot"><span>${PRODUCT_NAME} ${VERSION} · no account, no tracking</span><button class="link quit">${icons.power}Quit</button></footer>
  </section>
  <section class="set-sec" data-sec="meeting">
    <label class="lbl" for="cal-inp">Calendar link (iCal / .ics)</label>
    <div class="row"><input id="cal-inp" class="field" type="url" placeholder="https://… or webcal://…" spellcheck="false" autocomplete="off"><button class="btn cal-save">Save</button></div>
    <p class="hint cal-hint"></p>
    <div class="cols"><div><label class="lbl">Mute shortcut</label>
      <div class="row"><button class="rec mic-rec" title="Click, then press your keys"></button>
        <select class="presets mic-presets" aria-label="Shortcut presets"><option value="">Presets…</option>
          <option value="12,65,Win+Shift+A">Super+Shift+A</option><option value="3,77,Ctrl+Alt+M">Ctrl+Alt+M</option>
          <option value="6,120,Ctrl+Shift+F9">Ctrl+Shift+F9</option><option value="0,19,Pause">Pause</option></select></div>
      <p class="hint mic-state"></p>
      <p class="hint desk-short" hidden><span class="ds-text"></span> <button class="link ds-add"></button></p></div>
      <div>${sw("muteAllMics")}
        <label class="lbl">Show next meeting</label><div class="seg" data-choice="meetingLeadMin"><button data-value="5">5 min</button><button data-value="10">10 min</button><button data-value="15">15 min</button></div></div></div>
  </section>
  <section class="set-sec" data-sec="notes"><div class="cols"><div>
    <label class="lbl">Strip width <span class="w-val"></span></label><input type="range" class="slider w-slider" min="420" max="900" step="20" aria-label="Strip width">
    <label class="lbl">Text size <span class="f-val"></span></label><input type="range" class="slider f-slider" min="16" max="44" step="2" aria-label="Text size">
    <label class="lbl">Pause / resume shortcut</label>
    <div class="row"><button class="rec notes-rec" title="Click, then press your keys"></button>
      <select class="presets notes-presets" aria-label="Shortcut presets"><option value="">Presets…</option>
        <option value="3,80,Ctrl+Alt+P">Ctrl+Alt+P</option><option value="6,119,Ctrl+Shift+F8">Ctrl+Shift+F8</option><option value="6,121,Ctrl+Shift+F10">Ctrl+Shift+F10</option></select></div></div>
    <div>${sw("notes.hideFromShare")}${sw("notes.offerInCalls")}${sw("notes.mirror")}${sw("notes.voice")}</div></div>
    <p class="hint notes-hint"></p>
  </section>
  <section class="set-sec" data-sec="ai">
    ${sw("aiClaude")}
    <div class="claude-block" hidden><p class="hint">In Claude Code's settings.json set <code>"statusLine": {"type": "command", "command": "…"}</code> to the command below. Claude Code then shares only its usage-limit numbers with ${PRODUCT_NAME}.</p>
      <div class="row"><code class="cmd-box"></code><button class="btn cmd-copy">Copy</button></div></div>
    ${["anthropic", "openai"]
      .map(
        (
          p,
        ) => `<div class="key-block" data-provider="${p}"><label class="lbl">${p === "anthropic" ? "Anthropic" : "OpenAI"} API spend (admin key)</label>
      <div class="row"><input class="field key-inp" type="password" placeholder="${p === "anthropic" ? "sk-ant-admin" : "sk-admin"}…" spellcheck="false" autocomplete="off">
        <button class="btn key-save">Save</button><span class="saved">${icons.check}Saved</span><button class="link key-del">Remove</button></div>
      <div class="row budget">Monthly budget $<input class="field budget-inp" type="number" min="0" step="5"></div></div>`,
      )
      .join("")}
    <label class="lbl">Reset timers (ChatGPT, Gemini…)</label><ul class="timers"></ul>
    <div class="row add-timer"><input class="field t-name" maxlength="40" placeholder="Name, e.g. ChatGPT Plus">
      <select class="t-mode"><option value="rolling">every … hours</option><option value="daily">daily at</option></select>
      <input class="field t-value" maxlength="5" value="3" aria-label="Hours or time"><button class="btn t-add">Add</button></div>
    <p class="hint">Keys stay in the system keyring on this computer and go only to the official API. We never read browser cookies or log in to websites.</p>
  </section>
</div>`;
  }

  opened(part: string | undefined): void {
    this.showSection(part || "general");
  }

  showSection = (name: string): void => {
    if (SECTIONS.includes(name as Section)) this.section = name as Section;
    for (const b of this.qa("[data-section]")) b.classList.toggle("on", b.dataset.section === this.section);
    for (const s of this.qa(".set-sec")) s.classList.toggle("on", s.dataset.sec === this.section);
    this.q(".set-body").scrollTop = 0;
    this.render();
    this.markMore();
  };

  private changed(): void {
    this.ctx.save();
    this.needs.applyTheme();
  }

  render = (): void => {
    const s = this.ctx.settings;
    for (const seg of this.qa("[data-choice]")) {
      const value = String(seg.dataset.choice === "size" ? s.size : s.meetingLeadMin);
      for (const b of seg.querySelectorAll("button")) {
        b.classList.toggle("on", b.dataset.value === value);
        b.setAttribute("aria-pressed", String(b.dataset.value === value));
      }
    }
    for (const [id, spec] of Object.entries(SWITCHES) as [SwitchId, Switch][]) {
      const el = this.switchOf(id);
      const on = !!spec.get(s);
      el.classList.toggle("on", on);
      el.setAttribute("aria-checked", String(on));
    }
    for (const sw of this.qa(".swatch")) sw.classList.toggle("on", sw.dataset.themeId === s.theme);
    const w = this.q<HTMLInputElement>(".w-slider");
    const f = this.q<HTMLInputElement>(".f-slider");
    w.value = String(s.notes.width);
    f.value = String(s.notes.fontSize);
    this.q(".w-val").textContent = `${s.notes.width}px`;
    this.q(".f-val").textContent = `${s.notes.fontSize}px`;
    this.ctx.backend.call("notes_hotkey_status").then(
      (st) => {
        this.notesHotkeyOk = st.ok;
        if (this.recording !== "notes") {
          const rec = this.q(".notes-rec");
          rec.textContent = displayLabel(st.label || s.notes.hotkey.label || "None");
          rec.classList.toggle("bad", !st.ok && !!(st.label || s.notes.hotkey.label));
        }
      },
      () => {},
    );
    const cal = this.q<HTMLInputElement>("#cal-inp");
    if (document.activeElement !== cal) cal.value = typeof s.calendarUrl === "string" ? s.calendarUrl : "";
    const calendar = this.needs.calendarState();
    this.q(".cal-hint").textContent = calendar.error
      ? `Could not load: ${calendar.error}`
      : s.calendarUrl
        ? `${calendar.events} upcoming events found.`
        : 'Google Calendar: Settings › your calendar › "Secret address in iCal format". Outlook: Calendar › Shared calendars › Publish › ICS.';
    const mic = this.needs.micStatus();
    if (this.recording !== "mic") {
      this.q(".mic-rec").textContent = displayLabel((mic?.hotkeyOk && mic.hotkey) || s.hotkey.label || "None");
    }
    const ok = !mic || mic.hotkeyOk;
    const ds = this.desktopShortcuts;
    const state = this.q(".mic-state");
    state.textContent = hotkeyStateText(mic, this.waylandSession, !!ds?.mute);
    state.classList.toggle("bad", !ok);
    this.q(".fullscreen-hint").hidden = !this.fullscreenBlind;
    const offer = !!ds?.available && this.waylandSession;
    this.q(".desk-short").hidden = !offer;
    if (offer) {
      this.q(".ds-text").textContent = ds.mute
        ? `GNOME runs the mute shortcut (${ds.mute}) for ${PRODUCT_NAME} whatever window has the focus.`
        : "On GNOME the island hears its shortcuts only while an X11 window has the focus.";
      this.q(".ds-add").textContent = ds.mute ? "Update GNOME's shortcuts" : "Add to GNOME's shortcuts";
    }
    this.q(".notes-hint").textContent = this.captureHiding
      ? "Hidden from screen sharing uses the desktop's own capture protection. Voice sync runs on this computer; nothing is recorded or sent anywhere."
      : "This desktop cannot hide a window from screen sharing: others may see the notes while you share your screen. Voice sync runs on this computer; nothing is recorded or sent anywhere.";
    const hideSwitch = this.switchOf("notes.hideFromShare") as HTMLButtonElement;
    hideSwitch.disabled = !this.captureHiding;
    hideSwitch.closest(".row")!.classList.toggle("unavailable", !this.captureHiding);
    this.q(".claude-block").hidden = !s.aiClaude;
    this.q(".cmd-box").textContent = this.statuslineCommand;
    for (const block of this.qa(".key-block")) {
      const p = block.dataset.provider!;
      block.classList.toggle("saved", !!this.keyStatus[p]);
      const budget = block.querySelector(".budget-inp") as HTMLInputElement;
      if (document.activeElement !== budget) budget.value = s.aiBudgets[p] ? String(s.aiBudgets[p]) : "";
    }
    const list = Array.isArray(s.aiManual) ? s.aiManual : [];
    this.q(".timers").innerHTML = list
      .map(
        (t) =>
          `<li data-id="${escapeHtml(t.id)}"><span>${escapeHtml(t.name)}</span><small>${
            t.mode === "daily" ? `daily at ${escapeHtml(t.time)}` : `every ${escapeHtml(t.hours)} h`
          }</small><button class="link t-del" aria-label="Remove">×</button></li>`,
      )
      .join("");
  };

  private switchOf(id: SwitchId): HTMLElement {
    return this.q(`.switch[data-key="${id}"]`);
  }

  private async applyHotkey(which: "mic" | "notes", h: Hotkey): Promise<void> {
    const b = this.ctx.backend;
    let problem = "";
    try {
      const ok = which === "mic" ? await b.call("mic_set_hotkey", h) : await b.call("notes_set_hotkey", h);
      if (!ok) problem = `${displayLabel(h.label)} is taken by another app`;
    } catch (e) {
      problem = errorText(e);
    }
    if (which === "mic") this.ctx.settings.hotkey = h;
    else this.ctx.settings.notes.hotkey = h;
    this.ctx.save();
    if (problem) this.ctx.toast(problem);
    this.render();
  }

  private wireRecorder(which: "mic" | "notes"): void {
    const btn = this.q(`.${which}-rec`);
    const superKey = superKeyHeld();
    const stop = () => {
      superKey.reset();
      this.recording = null;
      btn.classList.remove("recording");
      this.render();
    };
    btn.addEventListener("click", () => {
      this.recording = which;
      btn.textContent = "Press keys…";
      btn.classList.add("recording");
      btn.focus();
    });
    btn.addEventListener("keyup", (e) => superKey.track(e));
    btn.addEventListener("keydown", (e) => {
      const superHeld = superKey.track(e);
      if (this.recording !== which) return;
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
      this.recording = null;
      superKey.reset();
      btn.classList.remove("recording");
      void this.applyHotkey(which, r);
    });
    btn.addEventListener("blur", () => this.recording === which && stop());
    const presets = this.q<HTMLSelectElement>(`.${which}-presets`);
    presets.addEventListener("change", () => {
      if (!presets.value) return;
      const [mods, vk, label] = presets.value.split(",");
      presets.value = "";
      void this.applyHotkey(which, { mods: Number(mods), vk: Number(vk), label });
    });
  }

  /** Fades the bottom edge while part of the section is below it. */
  private markMore = (): void => {
    const body = this.q(".set-body");
    body.classList.toggle("more", body.scrollHeight - body.scrollTop - body.clientHeight > 2);
  };

  wire(): void {
    const body = this.q(".set-body");
    body.addEventListener("scroll", this.markMore, { passive: true });
    const sizes = new ResizeObserver(this.markMore);
    sizes.observe(body);
    for (const sec of this.qa(".set-sec")) sizes.observe(sec);
    const s = () => this.ctx.settings;
    const b = this.ctx.backend;
    for (const btn of this.qa("[data-section]"))
      btn.addEventListener("click", () => this.showSection(btn.dataset.section!));
    for (const seg of this.qa("[data-choice]")) {
      for (const btn of seg.querySelectorAll("button")) {
        btn.addEventListener("click", () => {
          if (seg.dataset.choice === "size") s().size = btn.dataset.value as SizeName;
          else s().meetingLeadMin = Number(btn.dataset.value);
          this.changed();
        });
      }
    }
    for (const sw of this.qa(".swatch")) {
      sw.addEventListener("click", () => {
        s().theme = sw.dataset.themeId as ThemeId;
        this.changed();
      });
    }
    for (const [id, spec] of Object.entries(SWITCHES) as [SwitchId, Switch][]) {
      this.switchOf(id).addEventListener("click", async () => {
        const on = !spec.get(s());
        if (id === "startWithWindows") {
          try {
            spec.set(s(), await b.call("set_start_with_windows", { on }));
          } catch (e) {
            spec.set(s(), false);
            this.ctx.toast(errorText(e));
          }
        } else {
          spec.set(s(), on);
          if (id === "muteAllMics")
            b.call("mic_set_all_devices", { all: on }).catch((e) => this.ctx.toast(errorText(e)));
          if (id === "aiClaude") {
            this.statuslineCommand = await b.call("ai_statusline_command").catch(() => this.statuslineCommand);
            this.refreshAi(false);
          }
        }
        this.changed();
      });
    }
    this.q(".quit").addEventListener("click", () => b.call("quit_app").catch(() => {}));
    const cal = this.q<HTMLInputElement>("#cal-inp");
    const saveCal = async () => {
      s().calendarUrl = cal.value.trim();
      this.ctx.save();
      this.q(".cal-hint").textContent = "Loading…";
      await this.needs.reloadCalendar().catch(() => {});
      this.render();
    };
    this.q(".cal-save").addEventListener("click", saveCal);
    cal.addEventListener("keydown", (e) => e.key === "Enter" && void saveCal());
    this.wireRecorder("mic");
    this.wireRecorder("notes");
    // The value follows the thumb at once; it is saved once it settles.
    const slider = (sel: string, key: "width" | "fontSize") => {
      const input = this.q<HTMLInputElement>(sel);
      input.addEventListener("input", () => {
        s().notes[key] = Number(input.value);
        this.render();
      });
      input.addEventListener("change", () => this.ctx.save());
    };
    slider(".w-slider", "width");
    slider(".f-slider", "fontSize");
    this.q(".cmd-copy").addEventListener("click", async () => {
      try {
        await navigator.clipboard.writeText(this.statuslineCommand);
        this.ctx.toast("Copied");
      } catch {
        this.ctx.toast("Select the command and copy it");
      }
    });
    this.q(".ds-add").addEventListener("click", async () => {
      try {
        await b.call("desktop_shortcuts_install");
        this.desktopShortcuts = await b.call("desktop_shortcuts_status");
        this.ctx.toast("Added to GNOME's keyboard shortcuts");
      } catch (e) {
        this.ctx.toast(errorText(e));
      }
      this.render();
    });
    for (const block of this.qa(".key-block")) {
      const p = block.dataset.provider!;
      const inp = block.querySelector(".key-inp") as HTMLInputElement;
      block.querySelector(".key-save")!.addEventListener("click", async () => {
        try {
          await b.call("ai_key_save", { provider: p, key: inp.value });
          inp.value = "";
          this.keyStatus[p] = true;
          this.forgetSpend(p);
          this.ctx.toast("Key saved in the system keyring");
          this.refreshAi(true);
        } catch (e) {
          this.ctx.toast(errorText(e));
        }
        this.render();
      });
      block.querySelector(".key-del")!.addEventListener("click", async () => {
        try {
          await b.call("ai_key_delete", { provider: p });
          this.keyStatus[p] = false;
          this.forgetSpend(p);
          this.ctx.toast("Key removed from the system keyring");
        } catch (e) {
          this.ctx.toast(`The key is still there: ${errorText(e)}`); // a locked keyring left closed
        }
        this.refreshAi(false);
        this.render();
      });
      const budget = block.querySelector(".budget-inp") as HTMLInputElement;
      budget.addEventListener("change", () => {
        const v = Number(budget.value);
        if (v > 0) s().aiBudgets[p] = Math.round(v);
        else delete s().aiBudgets[p];
        this.ctx.save();
        this.refreshAi(false);
      });
    }
    const mode = this.q<HTMLSelectElement>(".t-mode");
    const value = this.q<HTMLInputElement>(".t-value");
    const name = this.q<HTMLInputElement>(".t-name");
    mode.addEventListener("change", () => (value.value = mode.value === "daily" ? "03:00" : "3"));
    this.q(".t-add").addEventListener("click", () => {
      const result = resetTimerFrom(name.value, mode.value as "rolling" | "daily", value.value, Date.now());
      if (typeof result === "string") return this.ctx.toast(result);
      if (!Array.isArray(s().aiManual)) s().aiManual = [];
      s().aiManual.push(result);
      name.value = "";
      this.ctx.save();
      this.refreshAi(false);
      this.render();
    });
    this.q(".timers").addEventListener("click", (e) => {
      const li = (e.target as HTMLElement).closest(".t-del")?.closest("li") as HTMLElement | null;
      if (!li) return;
      s().aiManual = s().aiManual.filter((t) => t.id !== li.dataset.id);
      this.ctx.save();
      this.refreshAi(false);
      this.render();
    });
  }
}

/** A new reset timer from the add row, or the toast that refuses it. */
export function resetTimerFrom(
  name: string,
  mode: "rolling" | "daily",
  value: string,
  now: number,
): ResetTimer | string {
  const n = name.trim();
  if (!n) return "Give it a name";
  const v = value.trim();
  if (mode === "rolling") {
    const hours = Number(v);
    if (!v || !Number.isFinite(hours) || hours <= 0 || hours > 168) return "Hours: a number like 3 or 5";
    return { id: randomId(), name: n, mode, time: "00:00", weekday: 1, hours, startedAt: now };
  }
  if (!/^\d{1,2}:\d{2}$/.test(v)) return "Time like 03:00";
  return { id: randomId(), name: n, mode, time: v.padStart(5, "0"), weekday: 1, hours: 0, startedAt: now };
}
