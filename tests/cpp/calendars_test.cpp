// The desktop calendars' worker against a real Evolution Data Server: the source registry and
// the calendar factory start by D-Bus activation on the session bus of this run (a bus and a
// home of its own: see the CMake file).
#include <gtest/gtest.h>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "base/glib_handles.h"
#include "calendars/linux/eds_calendars.h"

namespace vorlin::calendars {
namespace {

using namespace std::chrono_literals;

// The properties the interface asks for.
const std::vector<std::string> kLinkProps{"URL", "LOCATION", "DESCRIPTION", "X-GOOGLE-CONFERENCE"};

// Wall-clock time, since the events written below carry real dates and the worker must find them
// near the present.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A UTC stamp for iCalendar, `ms` rounded down to the minute.
std::string stamp(int64_t ms) {
  // Integer division drops the seconds before scaling back: 150000 ms / 60000 gives 2, times 60
  // gives 120 s, which prints as 19700101T000200Z.
  std::time_t t = static_cast<std::time_t>(ms / 60000 * 60);
  std::tm tm{};
  // The broken-down time has to be UTC because the format ends in a literal Z; local time here
  // would shift each event by the zone's offset.
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}
// The same rounding as stamp(), kept in milliseconds (150000 becomes 120000). A test rounds its
// start time first, so that the start the worker reports can be compared for equality.
int64_t minute(int64_t ms) { return ms / 60000 * 60000; }

// What the worker emits, and a wait for a state that passes a check.
class Follower {
 public:
  // The callback stores each state over the last one and wakes waitFor(). A state replaced before
  // waitFor() looks is not seen, so checks should ask for a condition that lasts, not for a
  // passing one.
  Follower()
      : worker_(followEvolutionCalendars([this](const Json& s) {
          std::lock_guard lock(mutex_);
          last_ = s;
          changed_.notify_all();
        })) {}

  // The reference is good for as long as the Follower lives, which owns the worker.
  DesktopCalendars& worker() { return *worker_; }

  // The first state that passes; fails the test after a generous bound.
  Json waitFor(const std::function<bool(const Json&)>& ok, const char* what) {
    // A steady clock, so that a change of the system time neither shortens nor stretches the
    // minute.
    const auto until = std::chrono::steady_clock::now() + 60s;
    std::unique_lock lock(mutex_);
    // The state already held is tested first, so a condition met before the call returns at once.
    // Until a first state arrives `last_` is null and `ok` is not called, which lets the checks
    // index it without testing for that.
    while (last_.is_null() || !ok(last_)) {
      if (std::chrono::steady_clock::now() > until) {
        // ADD_FAILURE records the failure without leaving the test, and the caller goes on with
        // the last state, the one printed here.
        ADD_FAILURE() << "never came: " << what << "\nlast state: " << last_.dump(1);
        break;
      }
      // The desktop's own objects (the writer's registry) live on this thread's context.
      lock.unlock();
      // Runs what is ready on the default context and returns when nothing is pending; FALSE keeps
      // it from blocking. The mutex is free meanwhile, so the worker can deliver a state.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      lock.lock();
      // Gives up the mutex while it sleeps. The short limit brings the loop back to the main
      // context and the deadline even if no state comes; an early wake merely repeats the check.
      changed_.wait_for(lock, 20ms);
    }
    return last_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Json last_;
  // Declared last on purpose: members are built in order and destroyed in reverse, so the mutex,
  // the condition and the state exist before the callback can first run and outlive the worker
  // that calls it.
  std::unique_ptr<DesktopCalendars> worker_;
};

// Finds the first calendar of that name, or null. The pointer leads into `s`: it must be looked up
// again once `s` is assigned a new state.
const Json* calendarNamed(const Json& s, const std::string& name) {
  for (const Json& c : s["calendars"])
    if (c["name"] == name) return &c;
  return nullptr;
}

// Keeps the order of the calendar's own list, which the tests rely on when they index the result.
// The pointers are valid as long as `calendar` is unchanged.
std::vector<const Json*> meetingsTitled(const Json& calendar, const std::string& title) {
  std::vector<const Json*> out;
  for (const Json& m : calendar["meetings"])
    if (m["title"] == title) out.push_back(&m);
  return out;
}

// Writes to the desktop's calendars as another program would (Evolution, GNOME Calendar).
class Desktop {
 public:
  // Connects to the source registry and blocks until it answers. A constructor cannot use ASSERT,
  // so a failure is thrown, and GoogleTest reports it as a failure of the running test.
  Desktop() {
    GErrorSlot err;
    registry_.reset(e_source_registry_new_sync(nullptr, err.out()));
    if (!registry_) throw std::runtime_error(std::string("no source registry: ") + err.message());
  }

  ESourceRegistry* registry() { return registry_.get(); }

  // Opens a source as a calendar of events and hands the client to the caller. The timeout of -1
  // asks not to wait for the backend to report itself connected.
  GObjectPtr<ECalClient> open(ESource* source) {
    GErrorSlot err;
    GObjectPtr<ECalClient> client(E_CAL_CLIENT(e_cal_client_connect_sync(
        source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1), nullptr, err.out())));
    if (!client) throw std::runtime_error(std::string("cannot open: ") + err.message());
    return client;
  }
  // The built-in calendar of the desktop, which the states list as "Personal".
  GObjectPtr<ECalClient> personal() {
    GObjectPtr<ESource> s(e_source_registry_ref_builtin_calendar(registry_.get()));
    return open(s.get());
  }

  // Creates the event, or with `replace` overwrites the one that has the same UID, which must then
  // exist. The ASSERTs need a void function and leave only this one when they fail; the calling
  // test continues.
  static void put(ECalClient* client, const std::string& vevent, bool replace = false) {
    GObjectPtr<ICalComponent> comp(i_cal_component_new_from_string(vevent.c_str()));
    ASSERT_TRUE(comp) << vevent;
    GErrorSlot err;
    if (replace) {
      ASSERT_TRUE(e_cal_client_modify_object_sync(client, comp.get(), E_CAL_OBJ_MOD_ALL,
                                                  E_CAL_OPERATION_FLAG_NONE, nullptr, err.out()))
          << err.message();
    } else {
      // The server hands back the UID it stored as a newly allocated string, which is ours to
      // free.
      gchar* uid = nullptr;
      ASSERT_TRUE(e_cal_client_create_object_sync(client, comp.get(), E_CAL_OPERATION_FLAG_NONE,
                                                  &uid, nullptr, err.out()))
          << err.message();
      g_free(uid);
    }
  }
  // No recurrence id and the scope "all": a repeating event goes with its whole series.
  static void remove(ECalClient* client, const char* uid) {
    GErrorSlot err;
    ASSERT_TRUE(e_cal_client_remove_object_sync(client, uid, nullptr, E_CAL_OBJ_MOD_ALL,
                                                E_CAL_OPERATION_FLAG_NONE, nullptr, err.out()))
        << err.message();
  }

  // A new source of the registry, a calendar kept on this computer.
  GObjectPtr<ESource> addCalendar(const char* name) {
    // Without a D-Bus object the source exists in this process alone until commit() sends it to
    // the registry. Its name and backend are therefore set first, so that it is announced
    // complete.
    GErrorSlot err;
    GObjectPtr<ESource> s(e_source_new(nullptr, nullptr, err.out()));
    e_source_set_display_name(s.get(), name);
    // Asking for the extension creates it, and its presence is what makes the source a calendar.
    auto* cal = E_SOURCE_BACKEND(e_source_get_extension(s.get(), E_SOURCE_EXTENSION_CALENDAR));
    e_source_backend_set_backend_name(cal, "local");
    commit(s.get());
    return s;
  }
  // Blocks until the registry has accepted the source, and throws if it refuses.
  void commit(ESource* s) {
    GErrorSlot err;
    if (!e_source_registry_commit_source_sync(registry_.get(), s, nullptr, err.out()))
      throw std::runtime_error(std::string("cannot add the source: ") + err.message());
  }

 private:
  GObjectPtr<ESourceRegistry> registry_;
};

// `body` has to end in a line break of its own, because END:VEVENT follows it directly. DTSTAMP is
// a fixed date, as no check depends on it.
std::string vevent(const std::string& uid, const std::string& body) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n" + body +
         "END:VEVENT\r\n";
}

// Copies the id out, so the result outlives the state it came from. A missing calendar gives an
// empty string instead of a null dereference.
std::string id(const Json* calendar) {
  return calendar ? (*calendar)["id"].get<std::string>() : "";
}

// Events are written first, then the worker starts, so this covers the initial listing, the first
// read after follow(), the live updates and the end of following, in that order. Each step waits
// for the state of the one before.
TEST(DesktopCalendars, ListsTheDesktopsCalendarsAndReadsTheOccurrencesOfTheFollowedOnes) {
  Desktop desktop;
  auto personal = desktop.personal();
  const int64_t at = minute(nowMs()) + 3 * 3600'000;  // three hours from now
  // Five daily occurrences from one event. The doubled backslashes leave `\,` and `\n` in the text
  // itself, the escapes of iCalendar, which the check of the description looks for further down.
  Desktop::put(personal.get(),
               vevent("standup", "DTSTART:" + stamp(at) + "\r\nDURATION:PT15M\r\n" +
                                     "RRULE:FREQ=DAILY;COUNT=5\r\nSUMMARY:Standup\r\n" +
                                     "DESCRIPTION:Join: https://us02web.zoom.us/j/123?pwd=a\\, "
                                     "or dial in\\nthanks\r\n"));
  // It starts with the first Standup, well within the period read, so that its status alone can
  // keep it out.
  Desktop::put(personal.get(),
               vevent("cancelled", "DTSTART:" + stamp(at) + "\r\nDTEND:" + stamp(at + 3600'000) +
                                       "\r\nSTATUS:CANCELLED\r\nSUMMARY:Off\r\n"));
  // An occurrence moved by an hour and one taken out of a weekly series.
  Desktop::put(personal.get(),
               vevent("review",
                      "DTSTART:" + stamp(at) + "\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=3\r\n" +
                          "EXDATE:" + stamp(at + 86400'000) + "\r\nSUMMARY:Review\r\n" +
                          "X-GOOGLE-CONFERENCE:https://meet.google.com/abc-defg-hij\r\n"));
  // An all-day event decades ahead, to show that the worker reads a limited period and not the
  // whole calendar.
  Desktop::put(personal.get(),
               vevent("offsite", "DTSTART;VALUE=DATE:20990101\r\nSUMMARY:Far away\r\n"));

  Follower f;
  Json s = f.waitFor(
      [](const Json& s) { return s["available"] == true && calendarNamed(s, "Personal"); },
      "the Personal calendar listed");
  const Json* p = calendarNamed(s, "Personal");
  // `byDefault` is a suggestion for the interface and `followed` is what was asked for: the worker
  // reads no meetings on the strength of the first.
  EXPECT_TRUE((*p)["byDefault"].get<bool>());
  EXPECT_FALSE((*p)["followed"].get<bool>());
  EXPECT_TRUE((*p)["meetings"].empty()) << "a calendar not followed is not read";
  // This calendar is not on every installation, so it is checked only where it is listed.
  if (const Json* b = calendarNamed(s, "Birthdays & Anniversaries"); b) {
    EXPECT_FALSE((*b)["byDefault"].get<bool>());
  }

  f.worker().follow({id(p)}, kLinkProps);
  // The listing already had the calendar, so the wait is for `loaded`, which tells a calendar that
  // was read from one whose meetings are still to come.
  s = f.waitFor(
      [](const Json& s) {
        const Json* p = calendarNamed(s, "Personal");
        return p && (*p)["loaded"] == true;
      },
      "the Personal calendar read");
  // `p` pointed into the former state, which the assignment above has replaced.
  p = calendarNamed(s, "Personal");
  EXPECT_EQ((*p)["error"], "");
  auto standups = meetingsTitled(*p, "Standup");
  // An ASSERT, because the lines after it index the result.
  ASSERT_EQ(standups.size(), 5u) << p->dump(1);
  for (size_t i = 0; i < standups.size(); ++i) {
    const Json& m = *standups[i];
    // The series starts at a UTC time, so its occurrences are exactly 86400000 ms apart, with no
    // daylight-saving shift. The third (i = 2) starts at `at` + 172800000 and ends 900000 ms
    // later.
    EXPECT_EQ(m["start"], at + static_cast<int64_t>(i) * 86400'000);
    EXPECT_EQ(m["end"], at + static_cast<int64_t>(i) * 86400'000 + 15 * 60'000);
    EXPECT_EQ(m["uid"], "standup");
    EXPECT_FALSE(m["allDay"].get<bool>());
  }
  // The description as iCalendar writes it: the interface unescapes it as it does a feed's.
  ASSERT_EQ((*standups[0])["props"].size(), 1u);
  // Of the four properties asked for, the event has this one alone; the others are left out of the
  // list and not sent empty.
  EXPECT_EQ((*standups[0])["props"][0]["name"], "DESCRIPTION");
  EXPECT_NE((*standups[0])["props"][0]["value"].get<std::string>().find(
                "https://us02web.zoom.us/j/123?pwd=a\\, or dial in\\nthanks"),
            std::string::npos);
  EXPECT_TRUE(meetingsTitled(*p, "Off").empty()) << "a cancelled event is no meeting";
  EXPECT_TRUE(meetingsTitled(*p, "Far away").empty()) << "outside the window";
  auto reviews = meetingsTitled(*p, "Review");
  ASSERT_EQ(reviews.size(), 2u);
  // Three daily occurrences, of which EXDATE removes the second: the two left start at `at` and
  // `at` + 172800000.
  EXPECT_EQ((*reviews[1])["start"], at + 2 * 86400'000);
  EXPECT_EQ((*reviews[0])["props"][0]["name"], "X-GOOGLE-CONFERENCE");

  // Changes while followed: added, moved, removed.
  const int64_t later = at + 3600'000;
  Desktop::put(personal.get(), vevent("added", "DTSTART:" + stamp(later) +
                                                   "\r\nDURATION:PT30M\r\nSUMMARY:Added\r\n"));
  f.waitFor(
      [](const Json& s) { return !meetingsTitled(*calendarNamed(s, "Personal"), "Added").empty(); },
      "an event added while followed");
  // The same UID with a higher SEQUENCE, two hours later than before, so the server changes the
  // event instead of adding a second one.
  Desktop::put(personal.get(),
               vevent("added", "DTSTART:" + stamp(later + 7200'000) +
                                   "\r\nDURATION:PT30M\r\nSUMMARY:Added\r\nSEQUENCE:1\r\n"),
               true);
  f.waitFor(
      [&](const Json& s) {
        // Exactly one must be left: a worker that added the new time without dropping the old
        // would show two.
        auto m = meetingsTitled(*calendarNamed(s, "Personal"), "Added");
        return m.size() == 1 && (*m[0])["start"] == later + 7200'000;
      },
      "the event moved");
  Desktop::remove(personal.get(), "added");
  s = f.waitFor(
      [](const Json& s) { return meetingsTitled(*calendarNamed(s, "Personal"), "Added").empty(); },
      "the event removed");
  // Adding and removing another event must leave the series as it was.
  EXPECT_EQ(meetingsTitled(*calendarNamed(s, "Personal"), "Standup").size(), 5u);

  // The list given to follow() replaces the former one, so an empty list stops all following. The
  // calendar stays listed, without its meetings.
  f.worker().follow({}, kLinkProps);
  f.waitFor(
      [](const Json& s) {
        const Json* p = calendarNamed(s, "Personal");
        return p && (*p)["followed"] == false && (*p)["meetings"].empty();
      },
      "the Personal calendar no longer read");
}

// The island may quit while the worker is still looking for the calendar server (a second
// start, a quick Quit): it ends at once however early, never waiting in a loop nobody quits.
TEST(DesktopCalendars, EndsAtOnceHoweverEarly) {
  // Even rounds destroy the worker at once, odd ones after 1, 3, and so on up to 19 ms, so that
  // the end meets different moments of its start.
  for (int i = 0; i < 20; ++i) {
    auto worker = followEvolutionCalendars([](const Json&) {});
    if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(i));
    worker.reset();  // a hang here fails the run by its time-out
  }
}

// Written as Online Accounts or Evolution write an account's sources, before the registry first
// starts (this suite runs in a home of its own).
void writeSource(const std::string& uid, const std::string& text) {
  // The name of the file without ".source" is the UID of the source: the tests later find it by
  // that name, and Parent refers to it.
  const char* config = g_get_user_config_dir();
  CharPtr folder(g_build_filename(config, "evolution", "sources", nullptr));
  // An existing folder is fine. Any other failure shows when the file is written.
  g_mkdir_with_parents(folder.get(), 0700);
  CharPtr file(g_build_filename(folder.get(), (uid + ".source").c_str(), nullptr));
  GErrorSlot err;
  ASSERT_TRUE(g_file_set_contents(file.get(), text.c_str(), -1, err.out())) << err.message();
}

// Two sources written as files, an account and a calendar whose Parent is that account, are set
// against "Gardening", which has no parent. That parent makes "Work" followed by default and gives
// it the account's name.
TEST(AccountCalendars, ACalendarOfAnAccountIsFollowedByDefaultAndOneDisabledDropsOut) {
  writeSource("ada-account",
              "[Data Source]\nDisplayName=ada@example.org\nEnabled=true\nParent=\n\n"
              "[Collection]\nBackendName=none\n");
  writeSource("ada-work",
              "[Data Source]\nDisplayName=Work\nEnabled=true\nParent=ada-account\n\n"
              "[Calendar]\nBackendName=local\n");
  // Comes after both files, since connecting is what may start the registry that reads them.
  Desktop desktop;
  auto other = desktop.addCalendar("Gardening");
  Follower f;
  Json s = f.waitFor(
      [](const Json& s) { return calendarNamed(s, "Work") && calendarNamed(s, "Gardening"); },
      "both calendars listed");
  EXPECT_TRUE((*calendarNamed(s, "Work"))["byDefault"].get<bool>());
  EXPECT_EQ((*calendarNamed(s, "Work"))["account"], "ada@example.org");
  EXPECT_FALSE((*calendarNamed(s, "Gardening"))["byDefault"].get<bool>());

  GObjectPtr<ESource> work(e_source_registry_ref_source(desktop.registry(), "ada-work"));
  ASSERT_TRUE(work);
  auto client = desktop.open(work.get());
  const int64_t at = minute(nowMs()) + 3600'000;
  Desktop::put(client.get(), vevent("planning", "DTSTART:" + stamp(at) +
                                                    "\r\nDURATION:PT1H\r\nSUMMARY:Planning\r\n"));
  // Both are followed, so that the end of the test can show that losing one leaves the other
  // followed.
  f.worker().follow({id(calendarNamed(s, "Work")), id(calendarNamed(s, "Gardening"))}, kLinkProps);
  f.waitFor(
      [](const Json& s) {
        return meetingsTitled(*calendarNamed(s, "Work"), "Planning").size() == 1;
      },
      "the account's meeting read");

  // This changes the local copy; the write below sends it to the registry, from which the worker
  // learns of it.
  e_source_set_enabled(work.get(), FALSE);
  GErrorSlot err;
  ASSERT_TRUE(e_source_write_sync(work.get(), nullptr, err.out())) << err.message();
  s = f.waitFor([](const Json& s) { return !calendarNamed(s, "Work"); },
                "the disabled calendar gone");
  const Json* gardening = calendarNamed(s, "Gardening");
  ASSERT_TRUE(gardening) << "the others stay";
  EXPECT_TRUE((*gardening)["followed"].get<bool>());
}

// A CalDAV calendar served by a real Radicale on this machine, added as Evolution adds one:
// its events reach the worker like the Personal calendar's, through the server's cache and sync.
TEST(CalDavCalendars, AServedCalendarShowsLikeThePersonalOne) {
  // The test sets up a server's storage and configuration in a temporary folder, starts it, and
  // describes two CalDAV sources: one on that server, one on a port where nothing answers. One
  // worker then has to show the events of the first and the error of the second.
  CharPtr root(g_dir_make_tmp("vorlin-caldav-XXXXXX", nullptr));
  ASSERT_TRUE(root);
  // A free port, found by binding to port 0.
  GObjectPtr<GSocket> probe(
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr));
  GObjectPtr<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  GObjectPtr<GSocketAddress> any(g_inet_socket_address_new(loopback.get(), 0));
  ASSERT_TRUE(g_socket_bind(probe.get(), any.get(), TRUE, nullptr));
  // Binding to port 0 lets the system choose; the number chosen is read back from the socket.
  GObjectPtr<GSocketAddress> bound(g_socket_get_local_address(probe.get(), nullptr));
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
  // Closed before the server starts, which has to bind this same port.
  g_socket_close(probe.get(), nullptr);

  // The calendar as Radicale stores it: a collection folder and one file an event.
  const std::string folder = std::string(root.get()) + "/collections/collection-root/ada/team";
  // The end of this path, ada/team, is the ResourcePath of the source below; the two must be
  // changed together.
  g_mkdir_with_parents(folder.c_str(), 0700);
  ASSERT_TRUE(g_file_set_contents((folder + "/.Radicale.props").c_str(),
                                  R"({"tag": "VCALENDAR", "D:displayname": "Team"})", -1, nullptr));
  const int64_t at = minute(nowMs()) + 2 * 3600'000;
  const std::string ics =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" +
      vevent("roadmap", "DTSTART:" + stamp(at) + "\r\nDURATION:PT1H\r\n" + "SUMMARY:Roadmap\r\n" +
                            "URL:https://meet.google.com/abc-defg-hij\r\n") +
      "END:VCALENDAR\r\n";
  ASSERT_TRUE(g_file_set_contents((folder + "/roadmap.ics").c_str(), ics.c_str(), -1, nullptr));
  const std::string config = std::string(root.get()) + "/config";
  const std::string text = "[server]\nhosts = 127.0.0.1:" + std::to_string(port) +
                           "\n[auth]\ntype = none\n[storage]\nfilesystem_folder = " + root.get() +
                           "/collections\n[rights]\ntype = owner_only\n";
  ASSERT_TRUE(g_file_set_contents(config.c_str(), text.c_str(), -1, nullptr));
  // The list ends in a null, as the spawn call requires. The strings belong to `config`, which
  // outlives the call.
  const char* argv[] = {"/usr/bin/radicale", "--config", config.c_str(), nullptr};
  GPid radicale = 0;
  GErrorSlot err;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                            nullptr, &radicale, err.out()))
      << err.message();
  // Cleans up from a destructor, so the server is stopped and its folder removed also when an
  // ASSERT leaves the test early. It is declared after `root`, whose path it uses, and before the
  // Follower, so the worker ends first and the server after it.
  struct Stop {
    GPid pid;
    const char* root;
    ~Stop() {
      kill(pid, SIGTERM);
      g_spawn_close_pid(pid);
      CharPtr rm(g_strdup_printf("rm -rf '%s'", root));
      if (std::system(rm.get()) != 0) std::perror("rm");
    }
  } stop{radicale, root.get()};

  // Source text for a calendar on this machine. Both sources get the same user and path and differ
  // in name and port, so the port alone decides which can be reached.
  const auto davSource = [](const char* name, guint16 port) {
    return "[Data Source]\nDisplayName=" + std::string(name) +
           "\nEnabled=true\nParent=\n\n[Calendar]\nBackendName=caldav\nColor=#62a0ea\n\n"
           "[Authentication]\nHost=127.0.0.1\nMethod=none\nPort=" +
           std::to_string(port) +
           "\nUser=ada\n\n[Security]\nMethod=none\n\n[WebDAV Backend]\nResourcePath=/ada/team/\n";
  };
  writeSource("ada-caldav", davSource("Team", port));
  // And one whose server is gone: a port this test holds bound and never listens on, so that no
  // other program (tests run side by side) can answer there.
  GObjectPtr<GSocket> gone(
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr));
  GObjectPtr<GSocketAddress> anyOther(g_inet_socket_address_new(loopback.get(), 0));
  // Bound but not listening, so connections are refused. Unlike `probe` it stays open until the
  // test ends, which keeps the port taken.
  ASSERT_TRUE(g_socket_bind(gone.get(), anyOther.get(), FALSE, nullptr));
  GObjectPtr<GSocketAddress> goneAt(g_socket_get_local_address(gone.get(), nullptr));
  writeSource(
      "old-caldav",
      davSource("Old team", g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(goneAt.get()))));
  Follower f;
  Json s = f.waitFor(
      [](const Json& s) { return calendarNamed(s, "Team") && calendarNamed(s, "Old team"); },
      "the CalDAV calendars listed");
  EXPECT_EQ((*calendarNamed(s, "Team"))["color"], "#62a0ea");
  // The ids are the names of the source files written above.
  f.worker().follow({"ada-caldav", "old-caldav"}, kLinkProps);
  s = f.waitFor(
      [](const Json& s) {
        // Both conditions must hold in one state: a server that cannot be reached must not hold up
        // the calendar that can.
        return meetingsTitled(*calendarNamed(s, "Team"), "Roadmap").size() == 1 &&
               (*calendarNamed(s, "Old team"))["error"] != "";
      },
      "the served event read, and the calendar whose server is gone said to be offline");
  const Json& m = *meetingsTitled(*calendarNamed(s, "Team"), "Roadmap").at(0);
  EXPECT_EQ(m["start"], at);
  EXPECT_EQ(m["props"][0]["name"], "URL");
  EXPECT_EQ((*calendarNamed(s, "Team"))["error"], "");
  // rfind() from position 0 can match only at the start, so this tests a prefix and leaves the
  // rest of the message open.
  EXPECT_EQ((*calendarNamed(s, "Old team"))["error"].get<std::string>().rfind(
                "cannot reach its server", 0),
            0u)
      << (*calendarNamed(s, "Old team"))["error"];
}

// On a bus where no calendar server can start (KDE, sway), or whose server is known by its
// service file but not installed: nothing to follow, nothing started, and nothing said (an
// ordinary desktop).
TEST(WithoutACalendarServer, SaysThereIsNone) {
  ::testing::internal::CaptureStderr();
  // Created after the capture of stderr begins, so that whatever its start prints is caught as
  // well.
  Follower f;
  f.worker().follow({"system-calendar"}, kLinkProps);
  // The check accepts anything, yet waitFor() passes over null, so this is a state the worker
  // really sent.
  Json s = f.waitFor([](const Json&) { return true; }, "the first state");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(s["available"], false);
  EXPECT_TRUE(s["calendars"].empty());
  // Asking the worker directly gives the same state as the one it emitted.
  EXPECT_EQ(f.worker().state(), s);
  GErrorSlot err;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, err.out()));
  ASSERT_TRUE(bus) << err.message();
  // Asks the bus itself whether the calendar server runs. NameHasOwner does not start a service,
  // so the question cannot bring about what it looks for.
  VariantPtr owned(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.gnome.evolution.dataserver.Sources5"),
      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, err.out()));
  ASSERT_TRUE(owned) << err.message();
  // Starts as TRUE so that the check below passes only if the reply really set it to false.
  gboolean has = TRUE;
  g_variant_get(owned.get(), "(b)", &has);
  EXPECT_FALSE(has);
}

}  // namespace
}  // namespace vorlin::calendars
