// The Meeting section of Settings: the calendar link, the mute shortcut and which microphones
// it mutes, how early the next meeting shows.
import { errorText, type DesktopShortcuts, type MicStatus } from "../backend/types";
import type { InterfaceContext } from "../context";
import { scope } from "../helpers";
import { PRODUCT_NAME } from "../product";
import {
  HotkeyField,
  renderSwitches,
  switchRow,
  wireSwitches,
  type SettingsSection,
  type Switch,
} from "./settings_parts";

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

/** What the section reads of its page. */
export interface MeetingFacts {
  mic(): MicStatus | null;
  calendar(): { events: number; error: string };
  reloadCalendar(): Promise<void>;
}

export class MeetingSettings implements SettingsSection {
  readonly id = "meeting";
  readonly label = "Meeting";
  private desktopShortcuts: DesktopShortcuts | null = null;
  private root: HTMLElement | null = null;
  private readonly switches: Record<string, Switch>;
  private readonly shortcut: HotkeyField;

  constructor(
    private ctx: InterfaceContext,
    private facts: MeetingFacts,
  ) {
    this.switches = {
      muteAllMics: {
        label: "Mute every mic, not just the default",
        get: (s) => s.muteAllMics,
        set: (s, on) => (s.muteAllMics = on),
        changed: (on) =>
          ctx.backend.call("mic_set_all_devices", { all: on }).then(
            () => {},
            (e) => ctx.toast(errorText(e)),
          ),
      },
    };
    this.shortcut = new HotkeyField(
      ctx,
      "mic",
      (h) => ctx.backend.call("mic_set_hotkey", h),
      (h) => (ctx.settings.hotkey = h),
    );
  }

  markup(): string {
    return `
    <label class="lbl" for="cal-inp">Calendar link (iCal / .ics)</label>
    <div class="row"><input id="cal-inp" class="field" type="url" placeholder="https://… or webcal://…" spellcheck="false" autocomplete="off"><button class="btn cal-save">Save</button></div>
    <p class="hint cal-hint"></p>
    <div class="cols"><div><label class="lbl">Mute shortcut</label>
      ${HotkeyField.markup("mic", [
        ["12,65,Win+Shift+A", "Super+Shift+A"],
        ["3,77,Ctrl+Alt+M", "Ctrl+Alt+M"],
        ["6,120,Ctrl+Shift+F9", "Ctrl+Shift+F9"],
        ["0,19,Pause", "Pause"],
      ])}
      <p class="hint mic-state"></p>
      <p class="hint desk-short" hidden><span class="ds-text"></span> <button class="link ds-add"></button></p></div>
      <div>${switchRow("muteAllMics", this.switches.muteAllMics.label)}
        <label class="lbl">Show next meeting</label><div class="seg" data-choice="meetingLeadMin"><button data-value="5">5 min</button><button data-value="10">10 min</button><button data-value="15">15 min</button></div></div></div>`;
  }

  /** Shows what changed on its page (the microphone, the calendar). */
  update(): void {
    if (this.root) this.render(this.root);
  }

  wire(root: HTMLElement, redraw: () => void): void {
    this.root = root;
    const { q, qa } = scope(root);
    const b = this.ctx.backend;
    const cal = q<HTMLInputElement>("#cal-inp");
    const saveCal = async () => {
      this.ctx.settings.calendarUrl = cal.value.trim();
      this.ctx.save();
      q(".cal-hint").textContent = "Loading…";
      await this.facts.reloadCalendar().catch(() => {});
      redraw();
    };
    q(".cal-save").addEventListener("click", saveCal);
    cal.addEventListener("keydown", (e) => e.key === "Enter" && void saveCal());
    this.shortcut.wire(root, redraw);
    wireSwitches(root, this.ctx, this.switches, redraw);
    for (const btn of qa("[data-choice=meetingLeadMin] button")) {
      btn.addEventListener("click", () => {
        this.ctx.settings.meetingLeadMin = Number(btn.dataset.value);
        this.ctx.save();
        redraw();
        this.ctx.render();
      });
    }
    q(".ds-add").addEventListener("click", async () => {
      try {
        await b.call("desktop_shortcuts_install");
        this.desktopShortcuts = await b.call("desktop_shortcuts_status");
        this.ctx.toast("Added to GNOME's keyboard shortcuts");
      } catch (e) {
        this.ctx.toast(errorText(e));
      }
      redraw();
    });
    b.call("desktop_shortcuts_status").then(
      (ds) => {
        this.desktopShortcuts = ds;
        redraw();
      },
      () => {},
    );
  }

  render(root: HTMLElement): void {
    const { q, qa } = scope(root);
    const s = this.ctx.settings;
    for (const btn of qa("[data-choice=meetingLeadMin] button")) {
      const on = btn.dataset.value === String(s.meetingLeadMin);
      btn.classList.toggle("on", on);
      btn.setAttribute("aria-pressed", String(on));
    }
    renderSwitches(root, s, this.switches);
    const cal = q<HTMLInputElement>("#cal-inp");
    if (document.activeElement !== cal) cal.value = typeof s.calendarUrl === "string" ? s.calendarUrl : "";
    const calendar = this.facts.calendar();
    q(".cal-hint").textContent = calendar.error
      ? `Could not load: ${calendar.error}`
      : s.calendarUrl
        ? `${calendar.events} upcoming events found.`
        : 'Google Calendar: Settings › your calendar › "Secret address in iCal format". Outlook: Calendar › Shared calendars › Publish › ICS.';
    const mic = this.facts.mic();
    this.shortcut.show(root, (mic?.hotkeyOk && mic.hotkey) || s.hotkey.label);
    const ds = this.desktopShortcuts;
    const wayland = this.ctx.platform?.session === "wayland";
    const state = q(".mic-state");
    state.textContent = hotkeyStateText(mic, wayland, !!ds?.mute);
    state.classList.toggle("bad", !!mic && !mic.hotkeyOk);
    const offer = !!ds?.available && wayland;
    q(".desk-short").hidden = !offer;
    if (offer) {
      q(".ds-text").textContent = ds.mute
        ? `GNOME runs the mute shortcut (${ds.mute}) for ${PRODUCT_NAME} whatever window has the focus.`
        : "On GNOME the island hears its shortcuts only while an X11 window has the focus.";
      q(".ds-add").textContent = ds.mute ? "Update GNOME's shortcuts" : "Add to GNOME's shortcuts";
    }
  }
}
