/*
 * Checks the text that a status line input gives and the limits file stored from it.
 * buildStatusLine turns the JSON input and a time into a line and an optional limits record;
 * runStatusLine also stores the limits in a folder, where claudeLimits reads them back. The time
 * is an argument, so no expectation depends on the clock. In the file tests the order of the runs
 * matters, since later ones build on the file that earlier ones left.
 */
#include "ai/statusline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ai/limits.h"
#include "temp_dir.h"

namespace vorlin::ai {
namespace {

using nlohmann::json;
using vorlin::testing::slurp;
using vorlin::testing::spit;
using vorlin::testing::TempDir;

// In seconds. Literals further down are derived from it, 1800006480 (6480 s later) and
// 1800000000000 (the same time in milliseconds), and must change with it.
constexpr int64_t kNow = 1'800'000'000;
const std::string kDot = " \xC2\xB7 ";

// The time left is cut to whole units: 90000 s gives 1d 1h, and 2599 s (43 min 19 s) gives 43m. A
// reset time that is past or missing shows as 0m. For 1e300 the time left stops at the largest
// int64_t, 9223372036854775807 s, which is 106751991167300 days and 15 hours. Values of the wrong
// type are skipped, and when nothing usable is left the line is "Vorlin".
TEST(StatusLineTest, LinesForTheToolsInputs) {
  struct Case {
    std::string input;
    std::string line;
  };
  for (
      const Case& c : std::vector<Case>{
          {R"({"model":{"display_name":"Opus"},"rate_limits":{"five_hour":{"used_percentage":62,"resets_at":)" +
               std::to_string(kNow + 6480) + R"(},"seven_day":{"used_percentage":41}}})",
           "Opus" + kDot + "5h 62% (resets 1h 48m)" + kDot + "week 41%"},
          {R"({"rate_limits":{"five_hour":{"used_percentage":62.4,"resets_at":)" +
               std::to_string(kNow - 5) + "}}}",
           "5h 62% (resets 0m)"},
          {R"({"rate_limits":{"five_hour":{"used_percentage":62.6,"resets_at":)" +
               std::to_string(kNow + 90000) + "}}}",
           "5h 63% (resets 1d 1h)"},
          {R"({"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":)" +
               std::to_string(kNow + 2599) + "}}}",
           "5h 1% (resets 43m)"},
          {R"({"rate_limits":{"five_hour":{"used_percentage":1}}})", "5h 1% (resets 0m)"},
          {R"({"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":1e300}}})",
           "5h 1% (resets 106751991167300d 15h)"},
          {R"({"rate_limits":{"spend_limit":{"used_percentage":99.5}}})", "spend 100%"},
          {R"({"rate_limits":{"seven_day":{"used_percentage":"41"},"five_hour":{}}})", "Vorlin"},
          {R"({"rate_limits":{"seven_day":5}, "model":{"display_name":7}})", "Vorlin"},
          {R"({"model":{"display_name":"Sonnet"}})", "Sonnet"},
          {"", "Vorlin"},
          {"not json", "Vorlin"},
          {std::string("{\"model\":{\"display_name\":\"\xff\"}}"), "Vorlin"},
          {std::string(5000, '['), "Vorlin"},
      }) {
    EXPECT_EQ(buildStatusLine(c.input, kNow).line, c.line) << c.input.substr(0, 200);
  }
}

// An entry without used_percentage becomes null, as spend_limit does here. The unknown member
// "extra" is dropped and a missing resets_at becomes 0, while usd and period members keep their
// value and type, even null or the string "20".
TEST(StatusLineTest, LimitsRecordNormalisesEachLimit) {
  auto s = buildStatusLine(
      R"({"model":{"display_name":"Opus"},"rate_limits":{
          "five_hour":{"used_percentage":62,"resets_at":1800006480,"extra":1},
          "seven_day":{"used_percentage":41.5,"used_usd":null,"limit_usd":"20","period":{"d":7}},
          "spend_limit":{"resets_at":3}}})",
      kNow);
  ASSERT_TRUE(s.limits);
  EXPECT_EQ(*s.limits, json::parse(R"({
      "updatedAt": 1800000000000, "model": "Opus", "spendLimit": null,
      "fiveHour": {"usedPercentage": 62.0, "resetsAt": 1800006480.0},
      "sevenDay": {"usedPercentage": 41.5, "resetsAt": 0.0, "usedUsd": null, "limitUsd": "20",
                   "period": {"d": 7}}})"));
  // Integers become floating-point numbers in the file.
  EXPECT_TRUE((*s.limits)["fiveHour"]["usedPercentage"].is_number_float());
  // The comparison above cannot show the number type, because nlohmann::json treats 62 and 62.0 as
  // equal.
  EXPECT_TRUE((*s.limits)["updatedAt"].is_number_integer());
}

TEST(StatusLineTest, FileIsReplacedOnlyWhenTheInputCarriesALimit) {
  TempDir tmp;
  auto folder = tmp.path() / "deep" / "app.vorlin.desktop";
  EXPECT_EQ(claudeLimits(folder), nullptr);

  runStatusLine(R"({"rate_limits":{"seven_day":{"used_percentage":41}}})", folder, kNow);
  json first = claudeLimits(folder);
  EXPECT_EQ(first["sevenDay"]["usedPercentage"], 41.0);
  const std::string kept = slurp(folder / "claude-limits.json");

  for (const std::string& input : {std::string(R"({"model":{"display_name":"Opus"}})"),
                                   std::string(""), std::string(kStatusInputLimit, ' ')}) {
    // A minute later even equal limits would be written again, so an unchanged file is due to the
    // input alone.
    runStatusLine(input, folder, kNow + 60);
    EXPECT_EQ(slurp(folder / "claude-limits.json"), kept);
  }
  EXPECT_EQ(vorlin::testing::namesIn(folder), std::vector<std::string>{"claude-limits.json"});

  // Without a folder the line still prints.
  EXPECT_EQ(
      runStatusLine(R"({"rate_limits":{"seven_day":{"used_percentage":41}}})", std::nullopt, kNow),
      "week 41%");

  // Whatever is stored is passed through; a broken file reads as null.
  spit(folder / "claude-limits.json", "[1,2]");
  EXPECT_EQ(claudeLimits(folder), json::array({1, 2}));
  spit(folder / "claude-limits.json", "{broken");
  EXPECT_EQ(claudeLimits(folder), nullptr);
}

// Claude Code redraws with the same limits every few seconds: the file is written again only
// when they change, or when its time would show an older age than "0m".
TEST(StatusLineTest, TheSameLimitsAreNotWrittenAgainWhileRecent) {
  TempDir tmp;
  auto folder = tmp.path() / "app.vorlin.desktop";
  auto file = folder / "claude-limits.json";
  // Relies on a write putting a new file in place of the old one: the inode then changes even if
  // the limits are equal. 0 means there is no file.
  auto inode = [&] {
    struct stat st = {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const std::string week41 = R"({"rate_limits":{"seven_day":{"used_percentage":41}}})";
  runStatusLine(week41, folder, kNow);
  auto first = inode();
  ASSERT_NE(first, 0u);
  struct Case {
    std::string input;
    int64_t at;
    bool rewritten;
  };
  // Age counts from the last write, not the last run. The 42 is written at +19 because the value
  // changed; at +30 it is 11 s old and stays, at +39 it is 20 s old and is written again.
  for (const Case& c : std::vector<Case>{
           {week41, kNow + 5, false},
           {week41, kNow + 19, false},
           {R"({"rate_limits":{"seven_day":{"used_percentage":42}}})", kNow + 19, true},
           {R"({"rate_limits":{"seven_day":{"used_percentage":42}}})", kNow + 30, false},
           {R"({"rate_limits":{"seven_day":{"used_percentage":42}}})", kNow + 39, true},
       }) {
    auto before = inode();
    runStatusLine(c.input, folder, c.at);
    EXPECT_EQ(inode() != before, c.rewritten) << c.input << " at +" << c.at - kNow;
    EXPECT_EQ(claudeLimits(folder)["sevenDay"]["usedPercentage"],
              c.input.find("42") != std::string::npos ? 42.0 : 41.0);
  }
}

// Double quotes are enough for spaces, but $, backquotes and backslashes keep a meaning inside
// them, so those paths get single quotes. A single quote within such a path closes the quoting,
// adds an escaped quote and opens it again.
TEST(StatusLineCommandTest, QuotesThePathForTheShell) {
  struct Case {
    const char* exe;
    const char* command;
  };
  for (const Case& c : std::vector<Case>{
           {"/usr/bin/vorlin", "\"/usr/bin/vorlin\" --claude-statusline"},
           {"/home/a b/vorlin", "\"/home/a b/vorlin\" --claude-statusline"},
           {"", "\"vorlin\" --claude-statusline"},
           {"/opt/$HOME/vor`x`lin", "'/opt/$HOME/vor`x`lin' --claude-statusline"},
           {"/opt/it's\\/vorlin", "'/opt/it'\\''s\\/vorlin' --claude-statusline"},
       }) {
    EXPECT_EQ(statusLineCommand(c.exe), c.command);
  }
}

}  // namespace
}  // namespace vorlin::ai
