// What the island reads from outside (stored files, standard input) when it was written to harm:
// nothing crashes and nothing of it reaches the user's terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ai/limits.h"
#include "ai/statusline.h"
#include "mic/marker.h"
#include "store/store.h"
#include "temp_dir.h"

namespace vorlin {
namespace {

using vorlin::testing::spit;
using vorlin::testing::TempDir;

// Valid JSON, 800 KB, nested far deeper than anything the island writes.
std::string deepArrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(HostileInputTest, DeepDocumentsAreRefusedByEveryReader) {
  TempDir tmp;
  const auto folder = tmp.path();
  const std::string deep = deepArrays(400'000);
  for (const char* store : {"settings", "shelf"}) {
    spit(folder / (std::string(store) + ".json"), deep);
    CommandResult r = loadJson(store, folder);
    EXPECT_TRUE(r.ok()) << store;
    EXPECT_EQ(r.result(), nullptr) << store;
  }
  spit(folder / "claude-limits.json", R"({"sevenDay":)" + deep + "}");
  EXPECT_EQ(ai::claudeLimits(folder), nullptr);
  EXPECT_FALSE(mic::parseMarker(R"({"pid":1,"devices":)" + deep + "}"));
  // A line still prints: the input counts as none at all.
  auto s = ai::buildStatusLine(
      R"({"model":{"display_name":"Opus"},"rate_limits":{"spend_limit":{"period":)" + deep + "}}}",
      0);
  EXPECT_EQ(s.line, "Vorlin");
  // Depth up to the limit is still read.
  EXPECT_TRUE(mic::parseMarker(R"({"pid":1,"devices":[],"x":)" + deepArrays(250) + "}"));
}

// A FIFO where a stored file should be: read as missing at once, not waited on for ever.
TEST(HostileInputTest, AFifoInPlaceOfAStoredFileIsNotWaitedOn) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp.path() / "settings.json").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((tmp.path() / "mic-guard.json").c_str(), 0600), 0);
  EXPECT_EQ(loadJson("settings", tmp.path()).result(), nullptr);
  EXPECT_FALSE(mic::readMarker(tmp.path() / "mic-guard.json"));
}

TEST(HostileInputTest, ControlCharactersNeverReachTheStatusLine) {
  struct Case {
    const char* name;
    const char* shown;
  };
  for (const Case& c : std::vector<Case>{
           {"Opus\\nrm -rf", "Opus rm -rf"},
           {"\\u001b[31mRed\\u001b[0m", " [31mRed [0m"},
           {"Bell\\u0007 and \\u0085next", "Bell  and  next"},
           {"Café ☕", "Café ☕"},
           // What reorders or breaks the line without being seen: a right-to-left override, the
           // line separator, a zero-width space, an isolate, the byte-order mark.
           {"Opus\u202Etxt.exe", "Opus txt.exe"},
           {"Opus\u2028Sonnet\u2029", "Opus Sonnet "},
           {"Op\u200Bus \u2067x\u2069 \uFEFF\u061C", "Op us  x    "},
           // Joiners keep emoji and scripts whole; other punctuation of that block stays.
           {"\u200D\u200C \u2014 \u2026", "\u200D\u200C \u2014 \u2026"},
       }) {
    auto s = ai::buildStatusLine(std::string(R"({"model":{"display_name":")") + c.name + "\"}}", 0);
    EXPECT_EQ(s.line, c.shown) << c.name;
  }
}

}  // namespace
}  // namespace vorlin
