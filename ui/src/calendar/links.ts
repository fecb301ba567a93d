// Join links: the first Zoom, Meet, Teams or Webex meeting link an event's texts hold.
import type { Meeting } from "./meeting";
import { unescapeText, type Property } from "./lines";

const REST = String.raw`[^\s"<>\\]+`;
const JOIN_KINDS: [Meeting["joinKind"], RegExp][] = [
  // Zoom's meeting hosts, subdomains allowed, but never a look-alike that merely starts so.
  ["Zoom", new RegExp(String.raw`https://(?:[a-z0-9_-]+\.)*(?:zoom|zoomgov)\.(?:us|com)/(?:j|my|w|s)/${REST}`, "i")],
  ["Meet", /https:\/\/meet\.google\.com\/[a-z]{3,4}-[a-z]{4}-[a-z]{3}(?![a-z])/i],
  ["Teams", new RegExp(String.raw`https://teams\.(?:microsoft|live)\.com/(?:l/meetup-join/|meet/)${REST}`, "i")],
  ["Webex", new RegExp(String.raw`https://[a-z0-9_-]+\.webex\.com/${REST}`, "i")],
];
export const LINK_PROPS = [
  "URL",
  "LOCATION",
  "DESCRIPTION",
  "X-GOOGLE-CONFERENCE",
  "X-MICROSOFT-SKYPETEAMSMEETINGURL",
  "X-MICROSOFT-ONLINEMEETINGCONFLINK",
  // RFC 7986's, which calendar servers fill from a conference's data.
  "CONFERENCE",
];

/** The properties of an event that the reader uses: the others (attendees, alarms' texts, stamps)
 * are passed over unparsed. */
export const EVENT_PROPS = new Set([
  "UID",
  "DTSTART",
  "DTEND",
  "DURATION",
  "RRULE",
  "RDATE",
  "EXDATE",
  "RECURRENCE-ID",
  "SEQUENCE",
  "STATUS",
  "SUMMARY",
  ...LINK_PROPS,
]);

export function findJoinLink(props: Property[]): { joinUrl: string | null; joinKind: Meeting["joinKind"] } {
  // The properties' texts in the order of LINK_PROPS (the first link found wins), each name's in
  // the file's order.
  const texts: string[][] = LINK_PROPS.map(() => []);
  for (let i = 0; i < props.length; i++) {
    const at = LINK_PROPS.indexOf(props[i].name);
    if (at >= 0) texts[at].push(unescapeText(props[i].value));
  }
  const text = texts.flat().join("\n");
  for (const [kind, re] of JOIN_KINDS) {
    const m = re.exec(text);
    if (m) return { joinUrl: m[0].replace(/[).,;>\]]+$/, ""), joinKind: kind };
  }
  return { joinUrl: null, joinKind: null };
}
