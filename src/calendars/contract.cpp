/*
 * Declares what the calendars area offers the interface: its data types, its commands with
 * arguments and result, and its event. The command names must match those the service installs,
 * because setHandler treats an unknown one as a programming error. The object fields must match
 * the keys describe() writes.
 */
#include "calendars/contract.h"

namespace vorlin::calendars {

// Before the service is ready, reading gets an empty, unavailable state shaped like
// describe(false, {}), while following is refused, so the caller can tell its choice was not
// taken.
Contract contract() {
  return {"calendars",
          {{"DesktopMeeting", R"({
  uid: string;
  title: string;
  start: number;
  end: number;
  allDay: boolean;
  props: { name: string; value: string }[];
})",
            "One occurrence of an event of a desktop calendar; `props` are the event's properties "
            "asked for, as iCalendar writes them."},
           {"DesktopCalendar", R"({
  id: string;
  name: string;
  color: string;
  account: string;
  personal: boolean;
  byDefault: boolean;
  followed: boolean;
  loaded: boolean;
  error: string;
  meetings: DesktopMeeting[];
})"},
           {"DesktopCalendars", "{ available: boolean; calendars: DesktopCalendar[] }"}},
          {
              {"desktop_calendars",
               {},
               RunsOn::Main,
               "DesktopCalendars",
               BeforeReady::value(Json{{"available", false}, {"calendars", Json::array()}})},
              // Which calendars to read, and which properties of their events to hand on.
              {"calendars_follow",
               {{"ids", ArgType::StringList}, {"properties", ArgType::StringList}},
               RunsOn::Main,
               "null",
               BeforeReady::notReady("desktop calendars not ready")},
          },
          {{"meetings", "DesktopCalendars", "desktop_calendars"}}};
}

}  // namespace vorlin::calendars
