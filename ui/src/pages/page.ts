// What every page of the panel implements, and what the island asks of the pages as a whole.
import type { Handlers } from "../backend/types";
import type { IconName } from "../icons";
import type { SettingsSection, Switch } from "./settings_parts";
import type { CompactMode, PageName, ViewName } from "../views";

/** What the pages tell the island about the moment: the inputs of the view rule and the
 * compact line. Every page fills in its own part; the rest keeps the calm defaults. */
export interface Signals {
  inCall: boolean;
  micMuted: boolean;
  micLive: boolean;
  meetingSoon: boolean;
  playing: boolean;
  hasMedia: boolean;
  peek: boolean;
  timerActive: boolean;
  timerDone: boolean;
  shelfCount: number;
  draggingOut: boolean;
  prompterOn: boolean;
  earbudsPopup: boolean;
  earbudsCompact: boolean;
}

export function calmSignals(): Signals {
  return {
    inCall: false,
    micMuted: false,
    micLive: false,
    meetingSoon: false,
    playing: false,
    hasMedia: false,
    peek: false,
    timerActive: false,
    timerDone: false,
    shelfCount: 0,
    draggingOut: false,
    prompterOn: false,
    earbudsPopup: false,
    earbudsCompact: false,
  };
}

export type CompactPart = "c-mic" | "c-ico" | "c-timer-ico" | "c-art" | "c-clock" | "c-bars" | "c-text" | "c-join";

/** The compact line while it is drawn: pages add their parts to it for the current mode. */
export interface CompactLine {
  readonly mode: Exclude<CompactMode, "">;
  readonly signals: Signals;
  show(part: CompactPart): void;
  title(text: string, tone?: "red" | "green" | "amber"): void;
  text(text: string, small?: boolean): void;
  icon(svg: string): void;
  join(title: string): void;
  /** The countdown's text. */
  clock(text: string): void;
  /** The timer's ring, `share` of it still to go (0 to 1). */
  ring(share: number): void;
  /** The microphone button, as it is now. */
  mic(muted: boolean): void;
}

/** What the island asks of everything it shows: the pages, and the parts that only show in the
 * island's own views (the earbuds card). */
export interface Part {
  /** Listeners, once, after the markup is in the document. */
  wire(): void;
  /** What it does on the back end's events: subscribed once, after `wire`. */
  readonly events?: Partial<Handlers>;
  /** Its section of the Settings page. */
  readonly settings?: SettingsSection;
  /** Its on/off settings in the General section. */
  readonly generalSwitches?: Record<string, Switch>;
  /** Brings everything it shows up to date for `now`. */
  render(now: number): void;
  /** Its part of the moment's signals. */
  signals?(s: Signals, now: number): void;
  /** Its parts of the compact line in the line's mode. */
  compact?(line: CompactLine, now: number): void;
  /** A button it put on the compact line was clicked. */
  compactAction?(part: "c-mic" | "c-join"): void;
  /** When its part of the view ends by itself (a peek), for the island to look again then. */
  wakeAt?(): number;
  /** Whether it needs the island's 250 ms loop at `now`. */
  needsTicks?(now: number): boolean;
  /** One turn of the loop; `visible` while its page is the one open. */
  tick?(now: number, visible: boolean): void;
  /** The size of a view it draws (the prompter's strip), when not the island's own. */
  box?(view: ViewName): { w: number; h: number } | undefined;
}

export interface Page extends Part {
  readonly name: PageName;
  /** Its tab (Settings has the gear instead) and the panel's height while it is open. */
  readonly tab: { label: string; icon: IconName; height: number; extra?: string };
  /** Classes of the page's box besides `pg pg-<name>`, before its first render. */
  readonly initialClasses?: string;
  /** Its content, put into the document once. */
  markup(): string;
  /** Its tab was chosen, with the part asked for ("settings:meeting"). */
  opened?(part: string | undefined): void;
}
