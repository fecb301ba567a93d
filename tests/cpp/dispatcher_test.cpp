/*
 * Checks how a command travels from its name and JSON arguments to an answer: the Dispatcher
 * compares both with the contracts, then runs a handler on the caller's thread or on the worker
 * pool, and replies through a callback. Most tests go through call(), which turns that callback
 * into a returned Answer. The fixture gives each test its own pool and dispatcher, so handlers set
 * in one test do not reach another. Commands without a handler set by the test show the built-in
 * answers. The last test covers the other direction, events sent out as serialised JSON.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/services.h"
#include "base/events.h"
#include "mic/mic_worker.h"

namespace vorlin {
namespace {

using json = vorlin::Json;

// The reply as call() saw it. With `calls` at 0 none came in time, and `ok` is then false with an
// empty `error`.
struct Answer {
  int calls = 0;
  bool ok = false;
  json value;
  std::string error;
};

// Sends a command and blocks until its reply, for at most five seconds. The reply may come from a
// pool thread, hence the lock around the copy.
Answer call(const Dispatcher& d, std::string_view name, const json& args) {
  Answer a;
  std::mutex m;
  std::condition_variable cv;
  d.dispatch(name, args, [&](const CommandResult& r) {
    std::lock_guard lock(m);
    ++a.calls;
    a.ok = r.ok();
    a.value = r.result();
    a.error = r.errorText();
    cv.notify_all();
  });
  std::unique_lock lock(m);
  // The predicate is tested before sleeping, so a reply given inside dispatch(), before this line
  // is reached, is not missed.
  cv.wait_for(lock, std::chrono::seconds(5), [&] { return a.calls > 0; });
  return a;
}

class DispatcherTest : public ::testing::Test {
 protected:
  // Declared before the dispatcher, which is built with it, so it is also destroyed after it.
  WorkerPool pool{2};
  Dispatcher d{pool, allContracts()};
};

// The handler only counts its runs: bad arguments must be refused before it is reached.
TEST_F(DispatcherTest, ArgumentErrorsNameTheArgumentAndTheCommandAndRunNothing) {
  int ran = 0;
  d.setHandler("set_island_size", [&](const json&) {
    ++ran;
    return CommandResult::value();
  });
  struct Case {
    json args;
    std::string error;
  };
  const std::string prefix = "invalid args `width` for command `set_island_size`: ";
  // The limits of an unsigned 32-bit number: 4294967296 is 2^32, one too many. 3.0 is refused
  // although it is whole, because the JSON holds it as a floating-point number. An array fails as
  // a whole, so that message names no argument.
  for (const Case& c : std::vector<Case>{
           {json{{"height", 1}}, prefix + "missing required key width"},
           {json{{"width", -1}, {"height", 1}}, prefix + "expected an unsigned 32-bit integer"},
           {json{{"width", 1.5}, {"height", 1}}, prefix + "expected an unsigned 32-bit integer"},
           {json{{"width", 3.0}, {"height", 1}}, prefix + "expected an unsigned 32-bit integer"},
           {json{{"width", 4294967296ULL}, {"height", 1}},
            prefix + "expected an unsigned 32-bit integer"},
           {json{{"width", "10"}, {"height", 1}}, prefix + "expected an unsigned 32-bit integer"},
           {json{{"width", nullptr}, {"height", 1}},
            prefix + "expected an unsigned 32-bit integer"},
           {json::array({1, 2}), "invalid args for command `set_island_size`: expected an object"},
       }) {
    Answer a = call(d, "set_island_size", c.args);
    EXPECT_FALSE(a.ok) << c.args;
    EXPECT_EQ(a.error, c.error) << c.args;
  }
  EXPECT_EQ(ran, 0);

  // The edges that are valid, with an extra member that is ignored.
  Answer a = call(d, "set_island_size", json{{"width", 4294967295ULL}, {"height", 0}, {"x", 1}});
  // 4294967295 is 2^32 - 1, the largest width accepted, and 0 is the smallest value.
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(ran, 1);
}

TEST_F(DispatcherTest, TypesOfEveryKind) {
  struct Case {
    const char* command;
    json args;
    bool argsOk;
  };
  // Only the check of the arguments matters here, so no handler is set. A null `value` counts as
  // given while a missing key does not; an empty list is valid, but one wrong element spoils a
  // list; null serves as arguments where none are required.
  for (const Case& c : std::vector<Case>{
           {"set_island_visible", json{{"on", true}}, true},
           {"set_island_visible", json{{"on", 1}}, false},
           {"describe_files", json{{"paths", json::array({"/a", "/b"})}}, true},
           {"describe_files", json{{"paths", json::array()}}, true},
           {"describe_files", json{{"paths", json::array({"/a", 2})}}, false},
           {"describe_files", json{{"paths", "/a"}}, false},
           {"save_json", json{{"name", "shelf"}, {"value", nullptr}}, true},
           {"save_json", json{{"name", "shelf"}}, false},
           {"mic_set_hotkey", json{{"mods", 12}, {"vk", 65}, {"label", "Win+Shift+A"}}, true},
           {"mic_set_hotkey", json{{"mods", 12}, {"vk", 65}}, false},
           {"mic_toggle", nullptr, true},
       }) {
    Answer a = call(d, c.command, c.args);
    // Accepted arguments may still end in another error, such as a service that is not running, so
    // only this prefix counts as a refusal.
    bool argError = a.error.rfind("invalid args", 0) == 0;
    EXPECT_EQ(argError, !c.argsOk) << c.command << " " << c.args << " → " << a.error;
  }
}

TEST_F(DispatcherTest, UnknownNamesAreNotFoundAndNamesAreExact) {
  // A capital letter, a trailing space or a shortened name is enough to miss: "quit" does not find
  // quit_app.
  for (const char* name : {"nope", "Media_current", "media_current ", "", "quit"}) {
    Answer a = call(d, name, json::object());
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "command " + std::string(name) + " not found");
  }
  // Setting a handler for an unknown command is a mistake in the program, so it throws instead of
  // giving an error reply.
  EXPECT_THROW(d.setHandler("nope", nullptr), std::logic_error);

  // Two areas cannot both answer one command.
  std::vector<Contract> twice = allContracts();
  // The added contract repeats a command that another already has; building the dispatcher must
  // fail on it.
  twice.push_back({"copy", {}, {twice.back().commands.front()}, {}});
  EXPECT_THROW(Dispatcher(pool, twice), std::logic_error);
}

TEST_F(DispatcherTest, ServicesNotRunningAnswerNotReadyOrTheirStartingState) {
  struct Case {
    const char* command;
    json args;
    json value;         // when the answer is a value
    const char* error;  // when the answer is an error
  };
  // A row with neither value nor error expects success with null. "Play" gets "unknown command",
  // not "media not ready", so the word is checked before the service is.
  for (const Case& c : std::vector<Case>{
           {"media_current", {}, nullptr, nullptr},
           {"media_command", json{{"cmd", "next"}}, nullptr, "media not ready"},
           {"media_command", json{{"cmd", "Play"}}, nullptr, "unknown command"},
           {"mic_toggle", {}, nullptr, "mic not ready"},
           {"mic_status", {}, mic::emptyMicStatusRecord(), nullptr},
           {"notes_voice_stop", {}, nullptr, "voice not ready"},
           {"notes_hotkey_status", {}, json{{"label", ""}, {"ok", false}, {"via", ""}}, nullptr},
           {"earbuds_status", {}, json{{"radio", false}, {"devices", json::array()}}, nullptr},
           {"windows_colors", {}, nullptr, nullptr},
           {"fetch_calendar", json{{"url", "https://x"}}, nullptr, "web access not ready"},
       }) {
    Answer a = call(d, c.command, c.args);
    if (c.error) {
      EXPECT_EQ(a.error, c.error) << c.command;
    } else {
      EXPECT_TRUE(a.ok) << c.command << ": " << a.error;
      EXPECT_EQ(a.value, c.value) << c.command;
    }
  }
}

TEST_F(DispatcherTest, MainCommandsAnswerInlineAsyncOnesOnThePool) {
  const auto caller = std::this_thread::get_id();
  std::thread::id ranOn;
  d.setHandler("mic_toggle", [&](const json&) {
    ranOn = std::this_thread::get_id();
    return CommandResult::value(true);
  });
  // A plain bool is enough, as the reply comes on this same thread.
  bool answered = false;
  d.dispatch("mic_toggle", json::object(), [&](const CommandResult&) { answered = true; });
  EXPECT_TRUE(answered);  // before dispatch returned
  EXPECT_EQ(ranOn, caller);

  std::promise<void> release;
  // A shared future can be copied into the handler, which keeps its own copy.
  auto gate = release.get_future().share();
  d.setHandler("fetch_calendar", [&, gate](const json& a) {
    ranOn = std::this_thread::get_id();
    // The gate opens only after dispatch() returns. Were the handler run on the caller's thread,
    // the test would hang here.
    gate.wait();  // blocks a pool thread, never the caller
    return CommandResult::value(a["url"]);
  });
  std::promise<std::string> reply;
  d.dispatch("fetch_calendar", json{{"url", "u"}},
             [&](const CommandResult& r) { reply.set_value(r.result().get<std::string>()); });
  release.set_value();
  // Waiting for the reply also makes it sound to read `ranOn` next: the pool thread wrote it
  // before it set the promise.
  EXPECT_EQ(reply.get_future().get(), "u");
  EXPECT_NE(ranOn, caller);
}

TEST_F(DispatcherTest, QuitNeverAnswersAndAThrowingHandlerBecomesAnError) {
  int quits = 0;
  d.setHandler("quit_app", [&](const json&) {
    ++quits;
    return CommandResult::noReply();
  });
  int replies = 0;
  d.dispatch("quit_app", nullptr, [&](const CommandResult&) { ++replies; });
  // Read directly after dispatch(), so the handler has run on this thread, and any inline reply
  // would already be counted.
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(replies, 0);

  // The lambda needs its return type spelled out, since it has no return statement to deduce it
  // from. The text of the exception becomes the error of the reply.
  d.setHandler("open_path", [](const json&) -> CommandResult { throw std::runtime_error("boom"); });
  EXPECT_EQ(call(d, "open_path", json{{"path", "/x"}}).error, "boom");
}

TEST(EventsTest, PayloadIsSerialisedWhenEmittedFromAnyThread) {
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> got;
  // The names listed at the end are the events that may be sent; emit() drops others.
  Events events(
      [&](std::string_view name, std::string payload) {
        std::lock_guard lock(m);
        got.emplace_back(name, std::move(payload));
      },
      {"mic", "fullscreen", "open-settings"});
  json status{{"muted", true}};
  events.emit("mic", status);
  status["muted"] = false;  // a later change does not reach the emitted event
  // Joined before going on, so the order of the events is fixed and the list can be read below
  // without the lock.
  std::thread([&] { events.emit("fullscreen", true); }).join();
  events.emit("open-settings");
  events.emit("mic-status");  // not in the contract: the page would not know it
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"mic", R"({"muted":true})"}));
  EXPECT_EQ(got[1].second, "true");
  // An event sent without a payload carries the JSON text null, not an empty string.
  EXPECT_EQ(got[2].second, "null");
}

}  // namespace
}  // namespace vorlin
