// The Meeting page and what belongs to it: the interface's copy of the microphone status and
// of the calendar, the notices they raise, and the questions the island asks (a call? the next
// meeting? soon?).
import "./meeting.css";
import type { DesktopCalendars, Handlers, MicStatus } from "../backend/types";
import { errorText } from "../backend/types";
import {
  chosenLinks,
  desktopMeeting,
  followsDesktopCalendar,
  LINK_PROPS,
  mergeMeetings,
  type LinkState,
  type Meeting,
  type MeetingSource,
} from "../calendar";
import { readCalendarOffThread } from "../calendar_reader";
import type { InterfaceContext } from "../context";
import { dayAndTime, durationText, setAttr, setHtmlOnce, setText, timeOfDay, scope } from "../helpers";
import { icons } from "../icons";
import { appName } from "../media";
import { PRODUCT_NAME } from "../product";
import { displayLabel } from "../recorder";
import { micTone, sayNoMicrophone, setMicFromButton } from "../microphone";
import { inCall } from "../views";
import { MeetingSettings } from "./meeting_settings";
import type { CompactLine, Page, Signals } from "./page";

export interface MeetingState {
  mic: MicStatus | null;
  /** Every chosen calendar's meetings, merged. */
  events: Meeting[];
  /** By link. */
  links: Map<string, LinkState>;
  desktop: DesktopCalendars | null;
  notifiedStarts: Set<string>;
  flashNext: boolean;
}

/** A calendar the meetings come from, as the page and Settings tell of it. */
export interface CalendarSource {
  name: string;
  error: string;
  meetings: readonly Meeting[];
  /** A calendar the user set up: a link, or a desktop calendar other than an empty Personal one
   * (which every GNOME desktop has, meetings or not). */
  counts: boolean;
}

function micAppsText(s: MicStatus | null): string {
  if (!s) return "";
  return [...new Set(s.apps.map(appName))].join(", ");
}

/** The compact line's title in a call, and its tone: held open by push to talk, the microphones
 * are as live as they are unmuted; without the sound server nothing can be told, and the mute is
 * put back the moment it returns. */
export function callTitle(mic: MicStatus): [string, "red" | "green" | "amber"] {
  if (mic.serverLost) return ["No sound server", "amber"];
  if (mic.muted) return [mic.leaky.length ? "Muted? Check mic" : "Muted", "red"];
  const apps = micAppsText(mic);
  return [apps ? `Live · ${apps}` : "Live", "green"];
}

function nextMeeting(events: Meeting[], now: number): Meeting | null {
  return events.find((m) => !m.allDay && m.end > now) ?? null;
}

export function meetingSoon(events: Meeting[], now: number, leadMin: unknown): Meeting | null {
  const m = nextMeeting(events, now);
  const lead = typeof leadMin === "number" && Number.isFinite(leadMin) ? leadMin : 10;
  return m && m.start - now <= lead * 60_000 ? m : null;
}

/** Why the calendars were not read: the error, under the calendar's name when there are several. */
function calendarErrorText(failed: CalendarSource[], count: number): string {
  return count > 1 ? `${failed[0].name}: ${failed[0].error}` : failed[0].error;
}

function meetingWhenText(m: Meeting, now: number): string {
  if (m.start <= now) return `Now · ends ${timeOfDay(m.end)}`;
  if (m.start - now < 60 * 60_000) return `In ${durationText(m.start - now)} · ${timeOfDay(m.start)}`;
  return `${dayAndTime(m.start, now)} – ${timeOfDay(m.end)}`;
}

export class MeetingPage implements Page {
  readonly name = "meet" as const;
  readonly tab = { label: "Meeting", icon: "mic", height: 196, extra: '<i class="tab-dot"></i>' } as const;
  readonly state: MeetingState = {
    mic: null,
    events: [],
    links: new Map(),
    desktop: null,
    notifiedStarts: new Set(),
    flashNext: false,
  };
  private q = scope(".pg-meet").q;
  private toldMarker = false;
  private toldTalk = false;

  readonly events = {
    mic: (s: MicStatus) => this.onMic(s),
    "side-button": ({ button, mods }: { button: number; mods: number }) => this.settings.sideButton(button, mods),
    meetings: (d: DesktopCalendars) => {
      this.state.desktop = d;
      // Read once a change: the pages render every second near a meeting, and an event without
      // a UID gets a random one, which must stay the same for its start notice.
      this.desktopMeetings = new Map(d.calendars.map((c) => [c.id, c.meetings.map(desktopMeeting)]));
      this.followDesktopCalendars();
      this.calendarsChanged();
    },
    "mic-hotkey": () => {
      if (!this.state.mic?.hasMic) return sayNoMicrophone(this.ctx);
      this.state.flashNext = true;
    },
    // Said once a run: the key is for talking in short turns while muted.
    "mic-talk-refused": () => {
      if (this.toldTalk) return;
      this.toldTalk = true;
      const mic = this.state.mic;
      const mute = mic?.hotkeyOk && mic.hotkey ? displayLabel(mic.hotkey) : "the mute shortcut";
      this.ctx.notice({
        kind: "mic",
        icon: "mic",
        tone: "amber",
        ms: 6000,
        title: "Push to talk works while muted",
        sub: `Mute with ${mute} first, then hold ${displayLabel(mic?.talkHotkey || "the key")} to speak`,
      });
    },
    // Said once a run: muting goes on working, only the crash safety net is missing.
    "mic-marker-failed": ({ error }: { error: string }) => {
      if (this.toldMarker) return;
      this.toldMarker = true;
      this.ctx.notice({
        kind: "mic",
        icon: "micOff",
        tone: "amber",
        ms: 12_000,
        urgent: true,
        title: "Muted, without a safety net",
        sub: `${error}: if ${PRODUCT_NAME} stops unexpectedly, put your mic back in the sound settings`,
      });
    },
  } satisfies Partial<Handlers>;

  readonly settings: MeetingSettings;

  constructor(private ctx: InterfaceContext) {
    this.settings = new MeetingSettings(ctx, {
      mic: () => this.state.mic,
      links: () => this.state.links,
      desktop: () => this.state.desktop,
      reloadCalendar: () => this.loadCalendar(),
      choicesChanged: () => {
        this.followDesktopCalendars();
        this.calendarsChanged();
      },
    });
  }

  markup(): string {
    return `
      <div class="mt-mic"><button class="mic-big" aria-label="Mute microphone" aria-pressed="false">${icons.mic}</button>
        <span class="mt-text"><b class="mt-state">Mic is on</b><span class="mt-apps">No microphone found</span><span class="mt-device"></span></span>
        <span class="mt-keys"><span class="kbd mt-hotkey" title="Mute shortcut (change it in Settings)"></span>
        <span class="kbd mt-talk" title="Hold to talk while muted (change it in Settings)" hidden></span></span></div>
      <div class="mt-next no-cal"><span class="mt-cal-ico">${icons.calendar}</span>
        <span class="mt-text"><b class="mt-title">No calendar yet</b><span class="mt-when"></span></span>
        <button class="mt-join" hidden>Join</button><button class="mt-setup">Add calendar</button></div>`;
  }

  next = (now = Date.now()) => nextMeeting(this.state.events, now);
  soon = (now = Date.now()) => meetingSoon(this.state.events, now, this.ctx.settings.meetingLeadMin);

  joinMeeting = (m: Meeting | null): void => {
    if (m?.joinUrl) {
      this.ctx.backend
        .call("open_url", { url: m.joinUrl })
        .catch((e) => this.ctx.toast(`Could not open the meeting: ${errorText(e)}`));
    }
  };

  onMic = (s: MicStatus): void => {
    const prev = this.state.mic;
    const first = prev === null;
    const muteChanged = first || prev.muted !== s.muted;
    this.state.mic = s;
    if (first && s.restoredAfterCrash) {
      this.ctx.notice({
        kind: "info",
        icon: "mic",
        tone: "amber",
        ms: 7000,
        title: "Your mic was unmuted",
        sub: `${PRODUCT_NAME} closed unexpectedly while it was muted`,
      });
    }
    if (s.muted && s.leaky.length && (first || prev.leaky.join(",") !== s.leaky.join(","))) {
      this.ctx.notice({
        kind: "mic",
        icon: "micOff",
        tone: "red",
        ms: 9000,
        urgent: true,
        assertive: true,
        title: "You may still be heard",
        sub: `${s.leaky.join(", ")} ignores the system mute. Mute it in your call app too.`,
      });
    }
    if (this.state.flashNext && muteChanged) {
      this.state.flashNext = false;
      const apps = micAppsText(s);
      this.ctx.notice(
        s.muted
          ? {
              kind: "mic",
              icon: "micOff",
              tone: "red",
              ms: 1400,
              urgent: true,
              title: "Mic muted",
              sub: "Every app hears silence",
            }
          : {
              kind: "mic",
              icon: "mic",
              tone: "green",
              ms: 1400,
              urgent: true,
              title: "Mic on",
              sub: apps ? `${apps} can hear you` : "",
            },
      );
    }
    this.render();
    this.ctx.render();
    this.settings.update();
  };

  /** Downloads and reads every link; a link that fails keeps what it gave before. */
  loadCalendar = async (): Promise<void> => {
    const links = chosenLinks(this.ctx.settings.calendarLinks);
    for (const url of [...this.state.links.keys()]) if (!links.some((l) => l.url === url)) this.state.links.delete(url);
    await Promise.all(
      links.map(async ({ url }) => {
        const before = this.state.links.get(url);
        try {
          const text = await this.ctx.backend.call("fetch_calendar", { url });
          const events = await readCalendarOffThread(text, Date.now());
          this.state.links.set(url, { events, error: "", loadedAt: Date.now() });
        } catch (e) {
          this.state.links.set(url, {
            events: before?.events ?? [],
            error: errorText(e),
            loadedAt: before?.loadedAt ?? 0,
          });
        }
      }),
    );
    this.calendarsChanged();
  };

  /** The calendars the meetings come from, in the order Settings lists them: the desktop's
   * followed ones, then the links. */
  sources(): CalendarSource[] {
    const out: CalendarSource[] = [];
    for (const c of this.state.desktop?.calendars ?? []) {
      if (!c.followed || !followsDesktopCalendar(c, this.ctx.settings.desktopCalendars)) continue;
      const meetings = this.desktopMeetings.get(c.id) ?? [];
      out.push({ name: c.name, error: c.error, meetings, counts: !c.personal || meetings.length > 0 });
    }
    for (const l of chosenLinks(this.ctx.settings.calendarLinks)) {
      const got = this.state.links.get(l.url);
      out.push({ name: l.name, error: got?.error ?? "", meetings: got?.events ?? [], counts: true });
    }
    return out;
  }

  /** Asks the back end for the desktop calendars the user's choices follow, when they changed. */
  private followDesktopCalendars(): void {
    const d = this.state.desktop;
    if (!d?.available) return;
    const ids = d.calendars
      .filter((c) => followsDesktopCalendar(c, this.ctx.settings.desktopCalendars))
      .map((c) => c.id);
    const key = ids.join("\n");
    if (key === this.followed) return;
    this.followed = key;
    this.ctx.backend.call("calendars_follow", { ids, properties: LINK_PROPS }).catch(() => {
      this.followed = null;
    });
  }
  private followed: string | null = null;
  private desktopMeetings = new Map<string, Meeting[]>();

  private calendarsChanged(): void {
    const sources: MeetingSource[] = this.sources();
    this.state.events = mergeMeetings(sources);
    this.render();
    this.ctx.render();
    this.settings.update();
  }

  checkMeetingStart = (now = Date.now()): void => {
    const m = this.next(now);
    if (m && m.start <= now && now - m.start < 90_000) {
      const key = `${m.uid}${m.start}`;
      if (!this.state.notifiedStarts.has(key)) {
        this.state.notifiedStarts.add(key);
        this.ctx.notice({
          kind: "meeting",
          icon: "calendar",
          tone: "amber",
          ms: 25_000,
          urgent: true,
          assertive: true,
          title: `${m.title} is starting`,
          sub: m.joinKind ? `${m.joinKind} meeting` : timeOfDay(m.start),
          action: m.joinUrl ? { label: "Join", run: () => this.joinMeeting(m) } : undefined,
        });
      }
    }
    this.render(now);
  };

  signals(s: Signals, now: number): void {
    const mic = this.state.mic;
    s.inCall = inCall(mic);
    s.micMuted = !!mic?.hasMic && mic.muted;
    s.micLive = !!mic?.hasMic && mic.inUse && !mic.muted;
    s.meetingSoon = this.soon(now) !== null;
  }

  compactAction(part: "c-mic" | "c-join"): void {
    if (part === "c-mic") this.toggleMic();
    else this.joinMeeting(this.soon());
  }

  compact(line: CompactLine, now: number): void {
    if (line.mode === "call") {
      const mic = this.state.mic!;
      // Without the server the button could say neither muted nor live.
      if (!mic.serverLost) line.mic(mic.muted);
      line.title(...callTitle(mic));
      if (mic.serverLost) line.text(mic.mutedByUs ? "muting when back" : "", true);
      else if (!line.signals.timerActive && !line.signals.playing)
        line.text(mic.hotkeyOk ? displayLabel(mic.hotkey) : "", true);
    } else if (line.mode === "meeting") {
      const m = this.soon(now);
      line.icon(icons.calendar);
      line.title(m?.title ?? "");
      line.text(m ? (m.start <= now ? "now" : `in ${durationText(m.start - now)}`) : "");
      if (m?.joinUrl) line.join(`Join on ${m.joinKind ?? "the web"}`);
    }
  }

  tick(now: number): void {
    // The start notice needs a look once a second, not four times.
    if (now - this.lastStartCheck < 1000) return;
    this.lastStartCheck = now;
    this.checkMeetingStart(now);
  }
  private lastStartCheck = 0;

  /** The island needs its loop while a meeting is near (countdown, start notice); otherwise a
   * one-shot timer wakes it when the next one comes into reach. */
  needsTicks = (now = Date.now()): boolean => {
    const m = this.next(now);
    return !!m && m.start - now <= this.leadMs() + 60_000;
  };
  private leadMs(): number {
    const lead = this.ctx.settings.meetingLeadMin;
    return (typeof lead === "number" && Number.isFinite(lead) ? lead : 10) * 60_000;
  }
  private wakeTimer = 0;
  private scheduleWake(now: number): void {
    clearTimeout(this.wakeTimer);
    const m = this.next(now);
    if (!m) return;
    const at = m.start - this.leadMs() - 60_000;
    // setTimeout takes at most about 24 days; a later meeting is looked at again on a reload.
    if (at > now && at - now < 2 ** 31 - 1) this.wakeTimer = window.setTimeout(() => this.ctx.render(), at - now + 50);
  }

  render = (now = Date.now()): void => {
    this.scheduleWake(now);
    const s = this.state.mic;
    const [, tone] = micTone(s);
    const page = document.querySelector(".pg-meet") as HTMLElement;
    if (page.dataset.tone !== tone) page.dataset.tone = tone;
    const set = (sel: string, text: string) => setText(this.q(sel), text);
    set(
      ".mt-state",
      s?.serverLost
        ? "Can't reach the sound server"
        : !s?.hasMic
          ? "No microphone"
          : s.muted
            ? "Your mic is muted"
            : s.inUse
              ? "Your mic is live"
              : "Mic is on",
    );
    this.q(".mic-big").classList.toggle("none", !s?.hasMic);
    const leaky = !!s && s.muted && s.leaky.length > 0;
    const apps = micAppsText(s);
    set(
      ".mt-apps",
      s?.serverLost
        ? s.mutedByUs
          ? "Your mics are muted again the moment it's back"
          : "Check that the sound server is running"
        : !s || !s.hasMic
          ? "No microphone found"
          : leaky
            ? `Warning: ${s.leaky.join(", ")} ignores the mute`
            : apps
              ? `In use by ${apps}`
              : "No app is using the mic",
    );
    this.q(".mt-apps").classList.toggle("bad", leaky);
    set(".mt-device", s?.device ?? "");
    set(".mt-hotkey", s?.hotkey ? displayLabel(s.hotkey) : "");
    this.q(".mt-hotkey").classList.toggle("bad", !!s && !s.hotkeyOk);
    const talk = this.q(".mt-talk");
    talk.hidden = !s?.talkHotkey;
    set(".mt-talk", s?.talkHotkey ? `Hold ${displayLabel(s.talkHotkey)}` : "");
    talk.classList.toggle("bad", !!s?.talkHotkey && !s.talkHotkeyOk);
    talk.classList.toggle("on", !!s?.talking);
    setHtmlOnce(this.q(".mic-big"), s?.muted ? icons.micOff : icons.mic);
    setAttr(this.q(".mic-big"), "aria-pressed", String(!!s?.muted));
    const dot = document.querySelector(".tab-dot") as HTMLElement;
    dot.classList.toggle("live", inCall(s));
    const dotTone = s?.muted ? "red" : "green";
    if (dot.dataset.tone !== dotTone) dot.dataset.tone = dotTone;

    const sources = this.sources();
    const hasCalendar = sources.some((c) => c.counts);
    this.q(".mt-next").classList.toggle("no-cal", !hasCalendar);
    const failed = sources.filter((c) => c.error);
    const m = this.next(now);
    let title: string, when: string;
    if (!hasCalendar) [title, when] = ["No calendar yet", "Add your calendar's link to see your next meeting here"];
    else if (failed.length === sources.length)
      [title, when] = ["Calendar not loaded", calendarErrorText(failed, sources.length).slice(0, 80)];
    else if (m)
      [title, when] = [
        m.title,
        meetingWhenText(m, now) + (sources.length > 1 && m.from ? ` · ${m.from.join(", ")}` : ""),
      ];
    else
      [title, when] = [
        "No more meetings",
        failed.length ? `${failed.map((c) => c.name).join(", ")} not loaded` : "Nothing in the next 7 days",
      ];
    set(".mt-title", title);
    set(".mt-when", when);
    const join = this.q<HTMLButtonElement>(".mt-join");
    join.hidden = !(hasCalendar && m?.joinUrl);
    set(".mt-join", m?.joinKind ? `Join ${m.joinKind}` : "Join");
  };

  /** What the microphone buttons do, from the state they show. */
  toggleMic = (): void => setMicFromButton(this.ctx, this.state.mic);

  wire(): void {
    const toggle = this.toggleMic;
    this.q(".mic-big").addEventListener("click", toggle);
    this.q(".mt-join").addEventListener("click", () => this.joinMeeting(this.next()));
    this.q(".mt-setup").addEventListener("click", () => this.ctx.openTab("settings:meeting", 15_000));
    void this.loadCalendar();
    setInterval(() => void this.loadCalendar(), 10 * 60_000);
  }
}
