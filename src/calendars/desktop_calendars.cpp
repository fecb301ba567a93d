/*
 * Helpers without shared state for a calendar source. It turns meetingWindow() into the server's
 * query with occursInQuery(), bounds the texts it reads with clipUtf8(), and passes its calendars
 * to describe() for the JSON the interface receives.
 */
#include "calendars/desktop_calendars.h"

#include <ctime>

namespace vorlin::calendars {
namespace {

constexpr int64_t kHourMs = 3'600'000;

// UTC in whole seconds: the division drops the milliseconds, so 1500 gives "19700101T000001Z".
std::string utcStamp(int64_t ms) {
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

}  // namespace

Window meetingWindow(int64_t nowMs) { return {nowMs - 12 * kHourMs, nowMs + 8 * 24 * kHourMs}; }

// The order of the tests matters: Personal is followed whatever its backend, and an excluded
// backend stays out even inside an online account.
bool followedByDefault(const CalendarInfo& c) {
  if (c.personal) return true;
  // Birthdays come from the address book and subscriptions are public feeds (holidays): neither
  // holds meetings to join.
  if (c.backend == "contacts" || c.backend == "webcal" || c.backend == "weather") return false;
  return c.inAccount;
}

std::string occursInQuery(Window w) {
  return "(occur-in-time-range? (make-time \"" + utcStamp(w.startMs) + "\") (make-time \"" +
         utcStamp(w.endMs) + "\"))";
}

std::string clipUtf8(std::string s, size_t limit) {
  if (s.size() <= limit) return s;
  // s[cut] is the first byte to go. While it is a continuation byte, the cut moves back to the
  // sequence's lead byte, which is dropped too: "é" after "a" takes bytes 1 and 2, so a limit of 2
  // leaves "a".
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  s.resize(cut);
  return s;
}

Json describe(bool available, const std::vector<CalendarState>& calendars) {
  // Json::array() makes an empty list arrive as [] and not as null.
  Json list = Json::array();
  for (const CalendarState& c : calendars) {
    Json meetings = Json::array();
    for (const Occurrence& o : c.occurrences) {
      // A list of pairs and not an object keyed by name, since an event may carry the same
      // property several times and their order is kept.
      Json props = Json::array();
      for (const auto& [name, value] : o.props) props.push_back({{"name", name}, {"value", value}});
      meetings.push_back({{"uid", o.uid},
                          {"title", o.title},
                          {"start", o.start},
                          {"end", o.end},
                          {"allDay", o.allDay},
                          {"props", std::move(props)}});
    }
    list.push_back({{"id", c.info.id},
                    {"name", c.info.name},
                    {"color", c.info.color},
                    {"account", c.info.account},
                    {"personal", c.info.personal},
                    {"byDefault", followedByDefault(c.info)},
                    {"followed", c.followed},
                    {"loaded", c.loaded},
                    {"error", c.error},
                    {"meetings", std::move(meetings)}});
  }
  return {{"available", available}, {"calendars", std::move(list)}};
}

}  // namespace vorlin::calendars
