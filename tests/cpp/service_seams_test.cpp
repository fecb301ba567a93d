// The media, earbuds and desktop calendars services over fakes below their seams: the commands
// reach the players, what the players and the Bluetooth stack tell reaches the page as the
// contract's events.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "app/dispatcher.h"
#include "app/services.h"
#include "calendars/calendars_service.h"
#include "earbuds/earbuds_service.h"
#include "media/media_service.h"

namespace vorlin {
namespace {

// The events as the page gets them, and a command's answer (main commands answer inline).
struct Page {
  // The sink takes this lock for each append. The tests read `events` without it, so they rely on
  // an event being delivered on their own thread before the emitting call returns.
  std::mutex m;
  std::vector<std::pair<std::string, Json>> events;
  // The lambda holds `this`, so a Page must outlive the service it is given to. Each test declares
  // it before the service, and locals are destroyed in reverse.
  Events sink{[this](std::string_view name, std::string payload) {
                std::lock_guard lock(m);
                events.emplace_back(name, Json::parse(payload));
              },
              {"media", "earbuds", "meetings"}};
};

CommandResult call(const Dispatcher& d, std::string_view name, const Json& args = Json::object()) {
  // Stays in place if the callback never runs, so a silent command shows up as the error "no
  // answer".
  CommandResult got = CommandResult::error("no answer");
  // The callback writes to a local by reference: a command that answered after dispatch returned
  // would write to a dead variable. Use this helper only for commands that answer inline.
  d.dispatch(name, args, [&](const CommandResult& r) { got = r; });
  return got;
}

struct FakePlayers final : media::MediaPlayers {
  Json record = Json{{"title", "Tone"}, {"playing", true}};
  // Points into the test, because the service owns the fake and destroys it. It has no initial
  // value, so the factory must set it before handing the fake over.
  std::vector<media::MediaCommand>* commands;
  std::function<void(const Json&)> emit;
  // The destructor writes through this, so it must be set even for a fake that is never used, and
  // its target must outlive the service.
  bool* gone;
  Json current() const override { return record; }
  void command(media::MediaCommand c) override { commands->push_back(c); }
  ~FakePlayers() override { *gone = true; }
};

TEST(ServiceSeams, MediaCommandsReachThePlayersAndTheirRecordsThePage) {
  WorkerPool pool{1};
  Dispatcher d{pool, allContracts()};
  Page page;
  // Without a service the query still succeeds, with null as its result.
  EXPECT_TRUE(call(d, "media_current").result().is_null()) << "nothing before the service runs";

  std::vector<media::MediaCommand> commands;
  std::function<void(const Json&)> emit;
  bool gone = false;
  auto service = media::startMedia(ServiceContext{d, page.sink, pool, {}, {}},
                                   [&](std::function<void(const Json&)> e) {
                                     // Keeping the callback lets the test speak as the player
                                     // later on.
                                     emit = e;
                                     auto p = std::make_unique<FakePlayers>();
                                     p->commands = &commands;
                                     p->gone = &gone;
                                     return p;
                                   });
  EXPECT_EQ(call(d, "media_current").result()["title"], "Tone");
  EXPECT_TRUE(call(d, "media_command", Json{{"cmd", "next"}}).ok());
  EXPECT_TRUE(call(d, "media_command", Json{{"cmd", "playpause"}}).ok());
  // The name is refused before it gets to the fake: the list compared next holds just the two
  // valid commands, in the order sent.
  EXPECT_EQ(call(d, "media_command", Json{{"cmd", "stop"}}).errorText(), "unknown command");
  EXPECT_EQ(commands, (std::vector<media::MediaCommand>{media::MediaCommand::Next,
                                                        media::MediaCommand::PlayPause}));

  // The fake's own record still says "Tone", so "Next tone" can only come from what is emitted
  // here. A count of one also shows that neither starting nor the commands sent an event.
  emit(Json{{"title", "Next tone"}});
  ASSERT_EQ(page.events.size(), 1u);
  EXPECT_EQ(page.events[0].first, "media");
  EXPECT_EQ(page.events[0].second["title"], "Next tone");
  // Destroying the service must destroy the players it owns, which sets `gone`.
  service.reset();
  EXPECT_TRUE(gone) << "the players end with the service";
}

struct FakeBuds final : earbuds::EarbudsSource {
  Json now;
  Json status() const override { return now; }
};

TEST(ServiceSeams, EarbudsStatusAndItsChangesReachThePage) {
  WorkerPool pool{1};
  Dispatcher d{pool, allContracts()};
  Page page;
  std::function<void(const Json&)> emit;
  const Json buds{{"radio", true},
                  {"devices", Json::array({Json{{"name", "Buds"}, {"left", 80}, {"right", 70}}})}};
  auto service = earbuds::startEarbuds(ServiceContext{d, page.sink, pool, {}, {}},
                                       [&](std::function<void(const Json&)> e) {
                                         emit = e;
                                         auto s = std::make_unique<FakeBuds>();
                                         s->now = buds;
                                         return s;
                                       });
  // The whole value is compared, so the service has to pass the source's status on unchanged.
  EXPECT_EQ(call(d, "earbuds_status").result(), buds);
  // The fake's status still has the radio on. The false seen below therefore comes from the
  // emitted record and not from asking the source again.
  emit(Json{{"radio", false}, {"devices", Json::array()}});
  ASSERT_EQ(page.events.size(), 1u);
  EXPECT_EQ(page.events[0].first, "earbuds");
  EXPECT_EQ(page.events[0].second["radio"], false);
}

struct FakeCalendars final : calendars::DesktopCalendars {
  std::vector<std::string> ids, properties;
  Json state() const override { return Json{{"available", true}, {"calendars", Json::array()}}; }
  // Each call replaces both lists, so the fields show the latest choice and not a sum of them.
  void follow(std::vector<std::string> i, std::vector<std::string> p) override {
    ids = std::move(i);
    properties = std::move(p);
  }
};

TEST(ServiceSeams, TheChosenCalendarsReachTheirSourceAndItsChangesThePage) {
  WorkerPool pool{1};
  Dispatcher d{pool, allContracts()};
  Page page;
  EXPECT_EQ(call(d, "desktop_calendars").result()["available"], false) << "before it runs";
  // Unlike the query above, which answers with a plain "not available", following needs a running
  // service and fails without one.
  EXPECT_EQ(call(d, "calendars_follow", {{"ids", {"a"}}, {"properties", {"URL"}}}).errorText(),
            "desktop calendars not ready");
  std::function<void(const Json&)> emit;
  // A borrowed pointer to look inside the fake. The service owns the object, so this is valid only
  // while `service` lives.
  FakeCalendars* fake = nullptr;
  auto service = calendars::startCalendars(ServiceContext{d, page.sink, pool, {}, {}},
                                           [&](std::function<void(const Json&)> e) {
                                             emit = e;
                                             auto s = std::make_unique<FakeCalendars>();
                                             fake = s.get();
                                             return s;
                                           });
  EXPECT_EQ(call(d, "desktop_calendars").result()["available"], true);
  EXPECT_TRUE(call(d, "calendars_follow",
                   {{"ids", {"system-calendar", "work"}}, {"properties", {"URL", "DESCRIPTION"}}})
                  .ok());
  EXPECT_EQ(fake->ids, (std::vector<std::string>{"system-calendar", "work"}));
  EXPECT_EQ(fake->properties, (std::vector<std::string>{"URL", "DESCRIPTION"}));
  // A bare string is an error; it is not taken as a list of one.
  EXPECT_FALSE(call(d, "calendars_follow", {{"ids", "work"}, {"properties", Json::array()}}).ok())
      << "the ids are a list";
  emit(Json{{"available", true}, {"calendars", Json::array()}});
  ASSERT_EQ(page.events.size(), 1u);
  EXPECT_EQ(page.events[0].first, "meetings");
}

TEST(ServiceSeams, WhichDesktopCalendarsAreFollowedBeforeTheUserSays) {
  struct Case {
    const char* what;
    const char* backend;
    bool personal, inAccount, on;
  };
  const Case cases[] = {
      {"the Personal calendar", "local", true, false, true},
      {"another calendar on this computer", "local", false, false, false},
      {"a calendar of an online account", "caldav", false, true, true},
      {"an Exchange one", "ews", false, true, true},
      {"birthdays from the address book", "contacts", false, false, false},
      {"a subscription in an account (holidays)", "webcal", false, true, false},
  };
  for (const Case& t : cases) {
    // A fresh record for each case, so nothing carries over from the one before.
    calendars::CalendarInfo c;
    c.backend = t.backend;
    c.personal = t.personal;
    c.inAccount = t.inAccount;
    // Being in an account is not enough: "caldav" and "webcal" have the same flags here, yet only
    // the first is followed. For "local" the personal flag decides.
    EXPECT_EQ(calendars::followedByDefault(c), t.on) << t.what;
  }
}

}  // namespace
}  // namespace vorlin
