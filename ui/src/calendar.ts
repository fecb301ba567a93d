// The iCalendar reader, as the rest of the interface uses it (the parts are in calendar/).
export type { Meeting } from "./calendar/meeting";
export { parseCalendar, readCalendar } from "./calendar/reader";
export { resolveZone, wallToInstant } from "./calendar/zones";
export { LINK_PROPS } from "./calendar/links";
export {
  chosenLinks,
  desktopMeeting,
  followsDesktopCalendar,
  linkName,
  mergeMeetings,
  type LinkState,
  type MeetingSource,
} from "./calendar/sources";
