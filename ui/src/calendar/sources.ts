// Meetings from several calendars: the desktop's, whose server expanded them, and the feeds the
// reader read, made into one list.
import type { DesktopCalendar, DesktopMeeting } from "../backend/types";
import { findJoinLink } from "./links";
import type { Meeting } from "./meeting";

/** A desktop calendar's occurrence as the reader makes the same event of a feed: the title's
 * fallback, the end never before the start, the join link found in the same properties. */
export function desktopMeeting(m: DesktopMeeting): Meeting {
  return {
    uid: m.uid || `desktop-${m.start}-${Math.random().toString(36).slice(2)}`,
    title: m.title.trim() || "Untitled meeting",
    start: m.start,
    end: Math.max(m.start, m.end),
    allDay: m.allDay,
    ...findJoinLink(m.props),
  };
}

/** A calendar's meetings, under the name the user knows it by. */
export interface MeetingSource {
  name: string;
  meetings: readonly Meeting[];
}

/** One list in time order. A meeting that several calendars hold (the same event, or the same
 * title, start and join link: an invitation copied into another calendar) is shown once, with
 * every calendar it came from, and with a join link where any of them has one. */
export function mergeMeetings(sources: readonly MeetingSource[]): Meeting[] {
  const out: Meeting[] = [];
  const byEvent = new Map<string, Meeting>();
  const byLook = new Map<string, Meeting>();
  for (const source of sources) {
    for (const m of source.meetings) {
      const event = `${m.uid}\n${m.start}`;
      const look = `${m.title}\n${m.start}\n${m.joinUrl ?? ""}`;
      const seen = byEvent.get(event) ?? byLook.get(look);
      if (seen) {
        if (!seen.from!.includes(source.name)) seen.from!.push(source.name);
        if (!seen.joinUrl && m.joinUrl) {
          seen.joinUrl = m.joinUrl;
          seen.joinKind = m.joinKind;
          byLook.set(look, seen);
        }
        byEvent.set(event, seen);
        continue;
      }
      const copy: Meeting = { ...m, from: [source.name] };
      out.push(copy);
      byEvent.set(event, copy);
      byLook.set(look, copy);
    }
  }
  // Stable: meetings that start together keep the order of their calendars.
  return out.sort((a, b) => a.start - b.start);
}

/** What a calendar link last gave. */
export interface LinkState {
  events: Meeting[];
  error: string;
  loadedAt: number;
}

/** Whether the user's choices follow a desktop calendar. */
export function followsDesktopCalendar(c: DesktopCalendar, choices: Record<string, boolean>): boolean {
  const choice = choices[c.id];
  return typeof choice === "boolean" ? choice : c.byDefault;
}

/** The links the settings hold, trimmed, each once. */
export function chosenLinks(links: unknown): { name: string; url: string }[] {
  if (!Array.isArray(links)) return [];
  const seen = new Set<string>();
  const out: { name: string; url: string }[] = [];
  for (const l of links as { name?: unknown; url?: unknown }[]) {
    const url = typeof l?.url === "string" ? l.url.trim() : "";
    if (!url || seen.has(url)) continue;
    seen.add(url);
    out.push({ name: typeof l.name === "string" && l.name.trim() ? l.name.trim() : linkName(url), url });
  }
  return out;
}

/** What a link without a name is called: its host. */
export function linkName(url: string): string {
  try {
    return new URL(url.replace(/^webcal:/i, "https:")).hostname || "Calendar";
  } catch {
    return "Calendar";
  }
}
