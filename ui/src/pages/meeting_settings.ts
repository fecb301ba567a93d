// The Meeting section of Settings: the calendars (the desktop's and the links), the mute shortcut and which microphones
// it mutes, how early the next meeting shows.
import { errorText, type DesktopCalendars, type DesktopShortcuts, type MicStatus } from "../backend/types";
import type { InterfaceContext } from "../context";
import { escapeHtml, scope, setHtmlOnce } from "../helpers";

import { PRODUCT_NAME } from "../product";
import { acceleratorLabel, isMouseButton } from "../recorder";
import type { Hotkey } from "../settings";
import { chosenLinks, followsDesktopCalendar, linkName, type LinkState } from "../calendar";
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
  if (mic?.hotkeyDesktop === "asking") return "The desktop asks you to confirm the shortcuts: see its window.";
  if (mic?.hotkeyDesktop === "declined")
    return "The desktop's shortcuts were declined. Pick the shortcut again to be asked once more.";
  if (mic && !mic.hotkeyOk) return "Another app already uses this shortcut. Pick another.";
  if (mic?.hotkeyVia === "portal") return "Works in every app, through the desktop's shortcuts. Mutes the mic itself.";
  if (mic?.hotkeyVia === "x11" && waylandSession && !desktopRunsIt)
    return "Heard only in X11 windows. For every app, bind vorlin --toggle-mute in the desktop's shortcuts.";
  return "Works in every app. Mutes the mic itself.";
}

/** What the section says under the push-to-talk shortcut, and whether it is a problem. Push to
 * talk needs the keys' release, which only an X11 grab and the desktop's shortcuts portal tell:
 * a desktop's own shortcut (GNOME under Wayland) runs a command on the press alone. */
export function talkStateText(mic: MicStatus | null, key: Hotkey, waylandSession: boolean): [string, boolean] {
  if (!key.vk) return ["Hold a key to be heard while muted; let go to be muted again.", false];
  if (mic && !mic.talkHotkeyOk) {
    if (isMouseButton(key.vk) && mic.hotkeyVia === "portal")
      return ["Mouse buttons can be shortcuts only on an X11 desktop. Pick a key.", true];
    return ["Another app already uses this shortcut. Pick another.", true];
  }
  if (mic?.talkHotkeyVia === "x11" && waylandSession)
    return [
      "Heard only in X11 windows here: push to talk needs the desktop's shortcuts portal or an X11 session.",
      true,
    ];
  return ["While muted, hold it to be heard; let go to be muted again.", false];
}

/** What the section reads of its page. */
export interface MeetingFacts {
  mic(): MicStatus | null;
  links(): ReadonlyMap<string, LinkState>;
  desktop(): DesktopCalendars | null;
  reloadCalendar(): Promise<void>;
  /** The desktop calendars chosen changed (saved already). */
  choicesChanged(): void;
}

const FEED_HELP =
  'Google Calendar: Settings › your calendar › "Secret address in iCal format". Outlook: Calendar › Shared calendars › Publish › ICS.';

/** What a calendar's row says under its name. */
function calendarNote(error: string, count: number | null): string {
  if (error) return `Could not load: ${error}`;
  if (count === null) return "Loading…";
  return count === 1 ? "1 upcoming event" : `${count} upcoming events`;
}

export class MeetingSettings implements SettingsSection {
  readonly id = "meeting";
  readonly label = "Meeting";
  private desktopShortcuts: DesktopShortcuts | null = null;
  private loading = false;
  private root: HTMLElement | null = null;
  private readonly switches: Record<string, Switch>;
  private readonly shortcut: HotkeyField;
  private readonly talk: HotkeyField;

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
      true,
    );
    this.talk = new HotkeyField(
      ctx,
      "talk",
      (h) => ctx.backend.call("talk_set_hotkey", h),
      (h) => (ctx.settings.talkHotkey = h),
      true,
    );
  }

  markup(): string {
    return `
    <div class="desk-cals" hidden><label class="lbl">This computer's calendars</label><ul class="cal-rows desk-rows"></ul></div>
    <label class="lbl" for="cal-inp">Calendar links (iCal / .ics)</label>
    <ul class="cal-rows link-rows"></ul>
    <div class="row cal-add"><input id="cal-name" class="field" type="text" placeholder="Name" spellcheck="false" autocomplete="off" aria-label="Name of the new calendar"><input id="cal-inp" class="field" type="url" aria-label="Link of the new calendar (iCal or .ics)" placeholder="https://… or webcal://…" spellcheck="false" autocomplete="off"><button class="btn cal-save">Add</button></div>
    <p class="hint cal-hint"></p>
    <div class="cols"><div><label class="lbl">Mute shortcut</label>
      ${HotkeyField.markup(
        "mic",
        [
          ["12,65,Win+Shift+A", "Super+Shift+A"],
          ["3,77,Ctrl+Alt+M", "Ctrl+Alt+M"],
          ["6,120,Ctrl+Shift+F9", "Ctrl+Shift+F9"],
          ["0,19,Pause", "Pause"],
        ],
        "Mute shortcut",
      )}
      <p class="hint mic-state"></p>
      <div class="desk-short" hidden><p class="hint ds-text"></p><div class="row"><button class="btn ds-add"></button><button class="btn ds-remove" hidden>Remove</button></div></div>
      <label class="lbl">Push to talk</label>
      ${HotkeyField.markup(
        "talk",
        [
          ["0,0,", "None"],
          ["0,19,Pause", "Pause"],
          ["0,145,ScrollLock", "Scroll Lock"],
          ["0,5,Mouse Back", "Mouse back button"],
          ["0,6,Mouse Forward", "Mouse forward button"],
        ],
        "Push to talk",
      )}
      <p class="hint talk-state"></p></div>
      <div>${switchRow("muteAllMics", this.switches.muteAllMics.label)}
        <label class="lbl">Show next meeting</label><div class="seg" data-choice="meetingLeadMin"><button data-value="5">5 min</button><button data-value="10">10 min</button><button data-value="15">15 min</button></div></div></div>`;
  }

  /** A side button of the mouse pressed on the island: a shortcut being recorded takes it. */
  sideButton(button: number, mods: number): void {
    this.shortcut.sideButton(button, mods);
    this.talk.sideButton(button, mods);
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
    const name = q<HTMLInputElement>("#cal-name");
    const reload = async () => {
      this.loading = true;
      redraw();
      await this.facts.reloadCalendar().catch(() => {});
      this.loading = false;
      redraw();
    };
    const addLink = async () => {
      const url = cal.value.trim();
      if (!url) return;
      const links = chosenLinks(this.ctx.settings.calendarLinks);
      if (!links.some((l) => l.url === url)) {
        this.ctx.settings.calendarLinks = [...links, { name: name.value.trim() || linkName(url), url }];
        this.ctx.save();
      }
      cal.value = "";
      name.value = "";
      await reload();
    };
    q(".cal-save").addEventListener("click", () => void addLink());
    cal.addEventListener("keydown", (e) => e.key === "Enter" && void addLink());
    name.addEventListener("keydown", (e) => e.key === "Enter" && void addLink());
    // The rows are drawn anew with the lists; their buttons are heard here.
    q(".link-rows").addEventListener("click", (e) => {
      const remove = (e.target as Element).closest<HTMLElement>(".cal-remove");
      if (!remove) return;
      const url = remove.dataset.url;
      this.ctx.settings.calendarLinks = chosenLinks(this.ctx.settings.calendarLinks).filter((l) => l.url !== url);
      this.ctx.save();
      void reload();
    });
    q(".link-rows").addEventListener("change", (e) => {
      const input = e.target as HTMLInputElement;
      if (!input.classList.contains("cal-rename")) return;
      const links = chosenLinks(this.ctx.settings.calendarLinks);
      const link = links.find((l) => l.url === input.dataset.url);
      if (!link) return;
      link.name = input.value.trim() || linkName(link.url);
      this.ctx.settings.calendarLinks = links;
      this.ctx.save();
      this.facts.choicesChanged();
    });
    q(".desk-rows").addEventListener("click", (e) => {
      const sw = (e.target as Element).closest<HTMLButtonElement>(".switch[data-cal]");
      if (!sw) return;
      const on = sw.getAttribute("aria-checked") !== "true";
      this.ctx.settings.desktopCalendars = { ...this.ctx.settings.desktopCalendars, [sw.dataset.cal!]: on };
      this.ctx.save();
      this.facts.choicesChanged();
      redraw();
    });
    this.shortcut.wire(root, redraw);
    this.talk.wire(root, redraw);
    wireSwitches(root, this.ctx, this.switches, redraw);
    for (const btn of qa("[data-choice=meetingLeadMin] button")) {
      btn.addEventListener("click", () => {
        this.ctx.settings.meetingLeadMin = Number(btn.dataset.value);
        this.ctx.save();
        redraw();
        this.ctx.render();
      });
    }
    const change = async (command: "desktop_shortcuts_install" | "desktop_shortcuts_remove", done: string) => {
      try {
        await b.call(command);
        this.desktopShortcuts = await b.call("desktop_shortcuts_status");
        this.ctx.toast(done);
      } catch (e) {
        this.ctx.toast(errorText(e));
      }
      redraw();
    };
    q(".ds-add").addEventListener("click", () =>
      change("desktop_shortcuts_install", "Added to GNOME's keyboard shortcuts"),
    );
    q(".ds-remove").addEventListener("click", () =>
      change("desktop_shortcuts_remove", "Removed from GNOME's keyboard shortcuts"),
    );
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
    this.renderCalendars(root);
    const mic = this.facts.mic();
    this.shortcut.show(root, (mic?.hotkeyOk && mic.hotkey) || s.hotkey.label);
    const ds = this.desktopShortcuts;
    const wayland = this.ctx.platform?.session === "wayland";
    const state = q(".mic-state");
    state.textContent = hotkeyStateText(mic, wayland, !!ds?.mute);
    state.classList.toggle("bad", !!mic && !mic.hotkeyOk);
    const talk = s.talkHotkey;
    this.talk.show(root, talk.vk ? (mic?.talkHotkeyOk && mic.talkHotkey) || talk.label : "");
    const [talkText, talkBad] = talkStateText(mic, talk, wayland);
    const talkState = q(".talk-state");
    talkState.textContent = talkText;
    talkState.classList.toggle("bad", talkBad);
    const offer = !!ds?.available && wayland;
    q(".desk-short").hidden = !offer;
    if (offer) {
      q(".ds-text").textContent = ds.mute
        ? `GNOME runs the mute shortcut (${acceleratorLabel(ds.mute)}) for ${PRODUCT_NAME} whatever window has the focus.`
        : "On GNOME the island hears its shortcuts only while an X11 window has the focus.";
      q(".ds-add").textContent = ds.mute ? "Update" : "Add to GNOME";
      q(".ds-remove").hidden = !ds.mute;
    }
  }

  /** The desktop's calendars, each with its switch, and the links, each with its name and what
   * it gave. Drawn anew only when what they show changed, so that a name being typed stays. */
  private renderCalendars(root: HTMLElement): void {
    const { q } = scope(root);
    const now = Date.now();
    const upcoming = (events: readonly { end: number }[]) => events.filter((m) => m.end > now).length;
    const desktop = this.facts.desktop();
    const calendars = desktop?.available ? desktop.calendars : [];
    q(".desk-cals").hidden = calendars.length === 0;
    const deskRows = calendars
      .map((c) => {
        const on = followsDesktopCalendar(c, this.ctx.settings.desktopCalendars);
        const note = on ? calendarNote(c.error, c.followed && c.loaded ? upcoming(c.meetings) : null) : "";
        const color = /^#[0-9a-f]{3,8}$/i.test(c.color) ? c.color : "currentColor";
        return `<li class="cal-row${c.error ? " bad" : ""}"><i class="cal-dot" style="background:${color}"></i>
          <span class="cal-text"><b>${escapeHtml(c.name)}</b><small>${escapeHtml([c.account, note].filter(Boolean).join(" · "))}</small></span>
          <button class="switch${on ? " on" : ""}" role="switch" aria-checked="${on}" data-cal="${escapeHtml(c.id)}" aria-label="${escapeHtml(`Show meetings from ${c.name}`)}"><i></i></button></li>`;
      })
      .join("");
    setHtmlOnce(q(".desk-rows"), deskRows);
    const links = chosenLinks(this.ctx.settings.calendarLinks);
    const linkRows = links
      .map((l) => {
        const got = this.facts.links().get(l.url);
        const note =
          this.loading && !got ? "Loading…" : calendarNote(got?.error ?? "", got ? upcoming(got.events) : null);
        return `<li class="cal-row${got?.error ? " bad" : ""}"><i class="cal-dot"></i>
          <span class="cal-text"><input class="cal-rename" value="${escapeHtml(l.name)}" data-url="${escapeHtml(l.url)}" aria-label="Name of the calendar at ${escapeHtml(l.url)}" spellcheck="false"><small class="cal-url" title="${escapeHtml(l.url)}">${escapeHtml(l.url)}</small><small class="cal-note">${escapeHtml(note)}</small></span>
          <button class="btn cal-remove" data-url="${escapeHtml(l.url)}" aria-label="${escapeHtml(`Remove ${l.name}`)}">Remove</button></li>`;
      })
      .join("");
    const rows = q(".link-rows");
    if (!rows.contains(document.activeElement)) setHtmlOnce(rows, linkRows);
    q(".cal-hint").textContent = this.loading ? "Loading…" : links.length ? "" : FEED_HELP;
  }
}
