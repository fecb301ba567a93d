#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"

namespace vorlin::calendars {

// A calendar the desktop keeps (Evolution Data Server's sources), as the settings list it.
struct CalendarInfo {
  std::string id;          // the source's UID, stable across runs
  std::string name;        // its display name: "Personal", "Work"
  std::string color;       // "#62a0ea", or empty
  std::string account;     // the account it belongs to: "ada@example.org", "On This Computer"
  std::string backend;     // "local", "caldav", "google", "contacts", "webcal", …
  bool personal = false;   // the desktop's own Personal calendar
  bool inAccount = false;  // a calendar of an online account (its parent is a collection)
};

// One occurrence of an event, its recurrences already expanded by the calendar server.
struct Occurrence {
  std::string uid;
  std::string title;  // the summary as it is, maybe empty
  int64_t start = 0;  // ms since the epoch
  int64_t end = 0;
  bool allDay = false;
  // The event's properties the interface reads its join link from, with their values as they
  // are written in iCalendar (escaped), in the event's order.
  std::vector<std::pair<std::string, std::string>> props;
};

// What the desktop's calendars say now: each calendar, and for those followed their occurrences
// in the meeting window or why they cannot be read.
struct CalendarState {
  CalendarInfo info;
  bool followed = false;
  bool loaded = false;  // the occurrences were read at least once
  std::string error;    // why the last read failed; the last good occurrences stay
  std::vector<Occurrence> occurrences;
};

// The meeting window around `nowMs`: 12 hours back, 8 days ahead (the link reader's).
struct Window {
  int64_t startMs;
  int64_t endMs;
};
Window meetingWindow(int64_t nowMs);

// Whether a calendar is followed before the user said: the Personal one and every calendar of
// an online account; not birthdays, subscriptions or other local ones.
bool followedByDefault(const CalendarInfo& c);

// The state as the interface receives it ("DesktopCalendars"). `available`: a calendar server
// answers on this desktop.
Json describe(bool available, const std::vector<CalendarState>& calendars);

// The calendar server's query for the events that occur in the window.
std::string occursInQuery(Window w);

// Cuts a text to at most `limit` bytes without splitting a UTF-8 sequence.
std::string clipUtf8(std::string s, size_t limit);

// The service's seam: the desktop's calendars. The Linux side follows Evolution Data Server; the
// unit tests give a fake.
class DesktopCalendars {
 public:
  virtual ~DesktopCalendars() = default;
  // The last state built ("DesktopCalendars"). Any thread.
  virtual Json state() const = 0;
  // Follows these calendars (others are listed only) and hands on these properties of their
  // events. Any thread; the state follows.
  virtual void follow(std::vector<std::string> ids, std::vector<std::string> properties) = 0;
};

using DesktopCalendarsFactory =
    std::function<std::unique_ptr<DesktopCalendars>(std::function<void(const Json&)> emit)>;

}  // namespace vorlin::calendars
