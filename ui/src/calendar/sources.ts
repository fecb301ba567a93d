// Meetings from several calendars: the desktop's, whose server expanded them, and the feeds the
// reader read, made into one list.
import type { DesktopMeeting } from "../backend/types";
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
