// The Settings page: every setting, saved the moment it changes.
import { errorText } from "./backend/types";
import type { InterfaceContext } from "./context";
import { randomId } from "./helpers";
import { displayLabel, hotkeyFromPress } from "./recorder";
import type { Island } from "./island";
import type { Hotkey, ResetTimer } from "./settings";
import { escapeHtml } from "./helpers";

type Section = "general" | "meeting" | "notes" | "ai";
const SECTIONS: Section[] = ["general", "meeting", "notes", "ai"];

export class SettingsPage {
  section: Section = "general";
  notesHotkeyOk = true;
  captureHiding = false;
  statuslineCommand = "";
  keyStatus: Record<string, boolean> = {};
  calendarState: () => { events: number; error: string } = () => ({ events: 0, error: "" });
  reloadCalendar: () => Promise<void> = async () => {};
  refreshAi: (withSpend: boolean) => void = () => {};
  private recording: "mic" | "notes" | null = null;
  private page: HTMLElement;
  private q = <T extends HTMLElement = HTMLElement>(sel: string) => this.page.querySelector(sel) as T;
  private qa = <T extends HTMLElement = HTMLElement>(sel: string) => [...this.page.querySelectorAll(sel)] as T[];

  constructor(
    private ctx: InterfaceContext,
    private island: Island,
    private applyTheme: () => void,
  ) {
    this.page = document.querySelector(".pg-settings")!;
  }

  showSection = (name: string): void => {
    if (SECTIONS.includes(name as Section)) this.section = name as Section;
    for (const b of this.qa("[data-section]")) b.classList.toggle("on", b.dataset.section === this.section);
    for (const s of this.qa(".set-sec")) s.classList.toggle("on", s.dataset.sec === this.section);
    this.q(".set-body").scrollTop = 0;
    this.refresh();
  };

  private changed(): void {
    this.ctx.save();
    this.applyTheme();
  }

  refresh = (): void => {
    const s = this.ctx.settings;
    for (const seg of this.qa("[data-choice]")) {
      const value = String(seg.dataset.choice === "size" ? s.size : s.meetingLeadMin);
      for (const b of seg.querySelectorAll("button")) {
        b.classList.toggle("on", b.dataset.value === value);
        b.setAttribute("aria-pressed", String(b.dataset.value === value));
      }
    }
    for (const sw of this.qa(".switch")) {
      const key = sw.dataset.key!;
      const on = key.startsWith("notes.")
        ? !!(s.notes as unknown as Record<string, unknown>)[key.slice(6)]
        : !!(s as Record<string, unknown>)[key];
      sw.classList.toggle("on", on);
      sw.setAttribute("aria-checked", String(on));
    }
    for (const sw of this.qa(".swatch")) sw.classList.toggle("on", sw.dataset.themeId === s.theme);
    const w = this.q<HTMLInputElement>(".w-slider");
    const f = this.q<HTMLInputElement>(".f-slider");
    w.value = String(s.notes.width);
    f.value = String(s.notes.fontSize);
    this.q(".w-val").textContent = `${s.notes.width}px`;
    this.q(".f-val").textContent = `${s.notes.fontSize}px`;
    this.ctx.backend.notesHotkeyStatus().then(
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
    const calendar = this.calendarState();
    this.q(".cal-hint").textContent = calendar.error
      ? `Could not load: ${calendar.error}`
      : s.calendarUrl
        ? `${calendar.events} upcoming events found.`
        : 'Google Calendar: Settings › your calendar › "Secret address in iCal format". Outlook: Calendar › Shared calendars › Publish › ICS.';
    const mic = this.island.mic;
    if (this.recording !== "mic") {
      this.q(".mic-rec").textContent = displayLabel((mic?.hotkeyOk && mic.hotkey) || s.hotkey.label || "None");
    }
    const ok = !mic || mic.hotkeyOk;
    const state = this.q(".mic-state");
    state.textContent = ok ? "Works in every app. Mutes the mic itself." : "Another app already uses this shortcut. Pick another.";
    state.classList.toggle("bad", !ok);
    this.q(".notes-hint").textContent = this.captureHiding
      ? "Hidden from screen sharing uses the desktop's own capture protection. Voice sync runs on this computer; nothing is recorded or sent anywhere."
      : "This desktop cannot hide a window from screen sharing: others may see the notes while you share your screen. Voice sync runs on this computer; nothing is recorded or sent anywhere.";
    const hideSwitch = this.q('.switch[data-key="notes.hideFromShare"]') as HTMLButtonElement;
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

  private async applyHotkey(which: "mic" | "notes", h: Hotkey): Promise<void> {
    const b = this.ctx.backend;
    let ok = false;
    try {
      ok = which === "mic" ? await b.micSetHotkey(h) : await b.notesSetHotkey(h);
    } catch (e) {
      this.island.toast(errorText(e));
    }
    if (which === "mic") this.ctx.settings.hotkey = h;
    else this.ctx.settings.notes.hotkey = h;
    this.ctx.save();
    if (!ok) this.island.toast(`${displayLabel(h.label)} is taken by another app`);
    this.refresh();
  }

  private wireRecorder(which: "mic" | "notes"): void {
    const btn = this.q(`.${which}-rec`);
    const stop = () => {
      this.recording = null;
      btn.classList.remove("recording");
      this.refresh();
    };
    btn.addEventListener("click", () => {
      this.recording = which;
      btn.textContent = "Press keys…";
      btn.classList.add("recording");
      btn.focus();
    });
    btn.addEventListener("keydown", (e) => {
      if (this.recording !== which) return;
      e.preventDefault();
      e.stopPropagation();
      if (e.key === "Escape") return stop();
      const r = hotkeyFromPress(e);
      if (r === "ignore") return;
      if (r === "needs-modifier") return this.island.toast("Add Ctrl, Alt, Shift or Super");
      this.recording = null;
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

  wire(): void {
    const s = () => this.ctx.settings;
    const b = this.ctx.backend;
    for (const btn of this.qa("[data-section]")) btn.addEventListener("click", () => this.showSection(btn.dataset.section!));
    for (const seg of this.qa("[data-choice]")) {
      for (const btn of seg.querySelectorAll("button")) {
        btn.addEventListener("click", () => {
          if (seg.dataset.choice === "size") s().size = btn.dataset.value as "small";
          else s().meetingLeadMin = Number(btn.dataset.value);
          this.changed();
        });
      }
    }
    for (const sw of this.qa(".swatch")) {
      sw.addEventListener("click", () => {
        s().theme = sw.dataset.themeId as "black";
        this.changed();
      });
    }
    for (const sw of this.qa(".switch")) {
      sw.addEventListener("click", async () => {
        const key = sw.dataset.key!;
        if (key.startsWith("notes.")) {
          const notes = s().notes as unknown as Record<string, boolean>;
          notes[key.slice(6)] = !notes[key.slice(6)];
          this.ctx.save();
          this.refresh();
          return;
        }
        const rec = s() as Record<string, unknown>;
        const on = !rec[key];
        if (key === "startWithWindows") {
          try {
            rec[key] = await b.setStartWithWindows(on);
          } catch (e) {
            rec[key] = false;
            this.island.toast(errorText(e));
          }
        } else {
          rec[key] = on;
          if (key === "muteAllMics") b.micSetAllDevices(on).catch((e) => this.island.toast(errorText(e)));
          if (key === "aiClaude") {
            this.statuslineCommand = await b.aiStatuslineCommand().catch(() => this.statuslineCommand);
            this.refreshAi(false);
          }
        }
        this.changed();
      });
    }
    this.q(".quit").addEventListener("click", () => b.quit());
    const cal = this.q<HTMLInputElement>("#cal-inp");
    const saveCal = async () => {
      s().calendarUrl = cal.value.trim();
      this.ctx.save();
      this.q(".cal-hint").textContent = "Loading…";
      await this.reloadCalendar().catch(() => {});
      this.refresh();
    };
    this.q(".cal-save").addEventListener("click", saveCal);
    cal.addEventListener("keydown", (e) => e.key === "Enter" && void saveCal());
    this.wireRecorder("mic");
    this.wireRecorder("notes");
    const slider = (sel: string, key: "width" | "fontSize") => {
      const input = this.q<HTMLInputElement>(sel);
      input.addEventListener("input", () => {
        s().notes[key] = Number(input.value);
        this.ctx.save();
        this.refresh();
      });
    };
    slider(".w-slider", "width");
    slider(".f-slider", "fontSize");
    this.q(".cmd-copy").addEventListener("click", async () => {
      try {
        await navigator.clipboard.writeText(this.statuslineCommand);
        this.island.toast("Copied");
      } catch {
        this.island.toast("Select the command and copy it");
      }
    });
    for (const block of this.qa(".key-block")) {
      const p = block.dataset.provider!;
      const inp = block.querySelector(".key-inp") as HTMLInputElement;
      block.querySelector(".key-save")!.addEventListener("click", async () => {
        try {
          await b.aiKeySave(p, inp.value);
          inp.value = "";
          this.keyStatus[p] = true;
          this.island.toast("Key saved in the system keyring");
          this.refreshAi(true);
        } catch (e) {
          this.island.toast(errorText(e));
        }
        this.refresh();
      });
      block.querySelector(".key-del")!.addEventListener("click", async () => {
        await b.aiKeyDelete(p).catch(() => {});
        this.keyStatus[p] = false;
        this.refreshAi(false);
        this.refresh();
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
      if (typeof result === "string") return this.island.toast(result);
      if (!Array.isArray(s().aiManual)) s().aiManual = [];
      s().aiManual.push(result);
      name.value = "";
      this.ctx.save();
      this.refreshAi(false);
      this.refresh();
    });
    this.q(".timers").addEventListener("click", (e) => {
      const li = (e.target as HTMLElement).closest(".t-del")?.closest("li") as HTMLElement | null;
      if (!li) return;
      s().aiManual = s().aiManual.filter((t) => t.id !== li.dataset.id);
      this.ctx.save();
      this.refreshAi(false);
      this.refresh();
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
