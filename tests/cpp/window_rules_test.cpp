/*
 * Checks rules that need no display: the island's place and shape, the autostart entry, the colour
 * record, the full-screen answer and the nesting depth of JSON. Pure functions are compared with
 * worked results, many of them in tables whose first column names the case in a failure message.
 * The autostart tests also write files, but only inside a TempDir of their own, so the tests do
 * not depend on their order.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/json.h"
#include "colors/colors.h"
#include "temp_dir.h"
#include "win/fullscreen_watcher.h"
#include "win/placement.h"
#include "win/start_entry.h"

namespace vorlin {
namespace {

using vorlin::testing::slurp;
using vorlin::testing::TempDir;

// The size is scaled and rounded first, then centred: x is the area's left edge plus half the
// leftover width, y is its top edge. At 150 %, 180 × 74 becomes 270 × 111, and (2560 - 270) / 2
// gives 1145.
TEST(PlacementTest, CentredAtTheTopOfTheWorkArea) {
  struct Case {
    const char* what;
    uint32_t w, h;
    Rect work;
    double scale;
    Rect expected;
  };
  // 181 × 1.5 = 271.5 rounds up to 272, but half of an odd leftover is cut: 1739 / 2 gives 869. A
  // window wider than the area gets a negative leftover and sticks out equally on both sides: 100
  // - 576 / 2 = -188. A scale that is not a number gives an empty size at the middle.
  for (const Case& c : std::vector<Case>{
           {"scale 1", 180, 74, {0, 0, 1920, 1040}, 1.0, {870, 0, 180, 74}},
           {"150 %", 180, 74, {0, 0, 2560, 1400}, 1.5, {1145, 0, 270, 111}},
           {"halves round away from zero", 181, 75, {0, 0, 1000, 800}, 1.5, {364, 0, 272, 113}},
           {"monitor left of the primary",
            460,
            300,
            {-1920, 0, 1920, 1080},
            1.0,
            {-1190, 0, 460, 300}},
           {"taskbar at the top", 180, 74, {0, 48, 1920, 1032}, 1.0, {870, 48, 180, 74}},
           {"odd leftover truncates", 181, 74, {0, 0, 1920, 1080}, 1.0, {869, 0, 181, 74}},
           {"wider than the work area", 1600, 900, {100, 0, 1024, 768}, 1.0, {-188, 0, 1600, 900}},
           {"no scale read", 180, 74, {0, 0, 1920, 1080}, std::nan(""), {960, 0, 0, 0}},
       }) {
    EXPECT_EQ(islandPlacement(c.w, c.h, c.work, c.scale), c.expected) << c.what;
  }
}

// Width is held to 40 to 1600 and height to 20 to 900, each on its own, so one side can be raised
// while the other is lowered.
TEST(PlacementTest, SizeIsClampedToItsLimits) {
  EXPECT_EQ(clampIslandSize(10, 10), (std::pair<uint32_t, uint32_t>{40, 20}));
  EXPECT_EQ(clampIslandSize(5000, 5000), (std::pair<uint32_t, uint32_t>{1600, 900}));
  EXPECT_EQ(clampIslandSize(40, 900), (std::pair<uint32_t, uint32_t>{40, 900}));
  EXPECT_EQ(clampIslandSize(UINT32_MAX, 0), (std::pair<uint32_t, uint32_t>{1600, 20}));
}

// Whether a pixel's centre lies in the rounded rectangle: the definition the rows must match.
bool inBody(double px, double py, double x, double y, double w, double h, double r) {
  // Takes the nearest point of the inner rectangle that the corner centres span; the pixel is
  // inside if that is at most r away. In a 20 × 20 body with r = 5, (1, 1) is nearest to (5, 5):
  // 16 + 16 = 32 is more than 25, so it lies outside. std::clamp needs its lower bound not above
  // the upper one, so r may be at most half the shorter side.
  double cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
  return px >= x && px <= x + w && py >= y && py <= y + h &&
         (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
}

TEST(PlacementTest, BodyRowsCoverExactlyTheRoundedBody) {
  struct Case {
    const char* what;
    IslandBody body;
    int windowWidth;
    double radius;  // as drawn: at most half the shorter side
  };
  for (const Case& c : std::vector<Case>{
           {"idle pill", {8, 124, 26, 13}, 180, 13},
           {"panel", {8, 460, 300, 24}, 516, 24},
           {"large size, odd leftover", {9, 143, 30, 15}, 206, 15},
           {"square corners", {0, 50, 20, 0}, 50, 0},
           {"radius beyond half the height", {8, 124, 26, 40}, 180, 13},
           {"wider than the window", {8, 300, 40, 20}, 200, 20},
       }) {
    // Two spare rows below and 200 spare columns on each side catch rows that reach too far.
    // Column x is stored at x + 200, because a body wider than its window starts at a negative x:
    // (200 - 300) / 2 = -50.
    std::vector<std::vector<bool>> got(c.body.top + c.body.height + 2,
                                       std::vector<bool>(c.windowWidth + 400, false));
    for (const Rect& r : bodyRows(c.body, c.windowWidth)) {
      for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) got[y][x + 200] = true;
      }
    }
    // Divided as integers on purpose, since the body starts on a whole pixel: (206 - 143) / 2 is
    // 31, not 31.5.
    double x0 = (c.windowWidth - static_cast<int>(c.body.width)) / 2;
    int wrong = 0;
    for (int y = 0; y < static_cast<int>(got.size()); ++y) {
      for (int x = -200; x < c.windowWidth + 200; ++x) {
        bool want = inBody(x + 0.5, y + 0.5, x0, c.body.top, c.body.width, c.body.height, c.radius);
        // Counts pixels that are missing and pixels that are too many alike.
        wrong += want != got[y][x + 200];
      }
    }
    EXPECT_EQ(wrong, 0) << c.what;
  }
  // A body without width or height has no rows, even with a radius left over.
  EXPECT_TRUE(bodyRows({8, 0, 26, 13}, 180).empty());
  EXPECT_TRUE(bodyRows({8, 124, 0, 13}, 180).empty());
}

TEST(StartEntryTest, ExecQuotesThePathForTheDesktopEntryRules) {
  struct Case {
    const char* exe;
    const char* exec;
  };
  for (const Case& c : std::vector<Case>{
           {"/usr/bin/vorlin", R"(Exec="/usr/bin/vorlin")"},
           {"/opt/my apps/vorlin", R"(Exec="/opt/my apps/vorlin")"},
           {"/opt/100%/vorlin", R"(Exec="/opt/100%%/vorlin")"},
           {"/opt/$x`y`\"/vorlin", R"(Exec="/opt/\\$x\\`y\\`\\"/vorlin")"},
           {"/opt/back\\slash/vorlin", R"(Exec="/opt/back\\\\slash/vorlin")"},
       }) {
    std::string text = startEntryText(c.exe);
    // The newlines on both sides make sure that Exec is a whole line of its own, with nothing
    // after the closing quote.
    EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << text;
    EXPECT_EQ(startEntryTarget(text), std::filesystem::path(c.exe)) << text;  // and read back
  }
  // Entries in other forms are the user's: no target is read from them.
  for (const char* text :
       {"[Desktop Entry]\nExec=vorlin\n", "[Desktop Entry]\nExec=\"/x/vorlin\" %U\n",
        "[Desktop Entry]\nExec=\"/x/vorlin\n", "[Desktop Entry]\nExec=\"\"\n",
        "[Desktop Entry]\nExec=\"/x/%f\"\n", "[Desktop Entry]\n"}) {
    EXPECT_EQ(startEntryTarget(text), std::nullopt) << text;
  }
}

TEST(StartEntryTest, AnEntryForAnExecutableThatIsGoneIsWrittenAgainForTheRunningOne) {
  TempDir tmp;
  auto entry = tmp.path() / "autostart" / "vorlin.desktop";
  auto exe = tmp.path() / "bin" / "vorlin";
  std::filesystem::create_directories(exe.parent_path());
  // An empty file will do: the check is whether the executable exists, not whether it runs.
  std::ofstream(exe) << "";
  EXPECT_FALSE(renewStartEntry(entry, exe));  // no entry: none is made
  // Nothing was ever created at "old build", so this entry names an executable that is gone.
  ASSERT_TRUE(setStartEntry(entry, true, tmp.path() / "old build" / "vorlin"));
  EXPECT_TRUE(renewStartEntry(entry, exe));
  EXPECT_EQ(slurp(entry), startEntryText(exe));
  // One that names an executable that is there (another copy) is left as it is, as is one of
  // the user's own.
  auto other = tmp.path() / "bin" / "vorlin-other";
  std::ofstream(other) << "";
  ASSERT_TRUE(setStartEntry(entry, true, other));
  EXPECT_FALSE(renewStartEntry(entry, exe));
  EXPECT_EQ(slurp(entry), startEntryText(other));
  // The path is gone here too, but without quotes it is not the form written by startEntryText. No
  // target is read from it, so the entry stays.
  std::ofstream(entry) << "[Desktop Entry]\nExec=/gone/vorlin\n";
  EXPECT_FALSE(renewStartEntry(entry, exe));
  EXPECT_EQ(slurp(entry), "[Desktop Entry]\nExec=/gone/vorlin\n");
}

TEST(StartEntryTest, OnWritesOffRemovesAndTheAnswerIsWhatExists) {
  TempDir tmp;
  // Neither folder exists yet; setStartEntry has to create both.
  auto entry = tmp.path() / "config" / "autostart" / "vorlin.desktop";
  EXPECT_TRUE(setStartEntry(entry, true, "/usr/bin/vorlin"));
  // rfind from position 0 can match only at the very start, so the group header must be the first
  // line.
  EXPECT_EQ(slurp(entry).rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_TRUE(setStartEntry(entry, true, ""));  // no path: nothing written, the old entry stays
  EXPECT_FALSE(setStartEntry(entry, false, "/usr/bin/vorlin"));
  EXPECT_FALSE(setStartEntry(entry, false, "/usr/bin/vorlin"));  // already gone: no error
  // A line break in the path would split the Exec line, so it is refused. The entry was removed
  // above, and false says that there is still none.
  EXPECT_FALSE(setStartEntry(entry, true, "/bad\npath"));
}

TEST(ColorsTest, RecordFromTheDesktopsAppearance) {
  using colors::Appearance;
  using colors::Rgb;
  // 120 and 212 are 0x78 and 0xd4, which gives #0078d4 as the base.
  const Rgb blue{0, 120 / 255.0, 212 / 255.0};
  // The first field is the desktop's preference: 1 for dark, 2 for light, 0 for none. The last two
  // are the theme's own answers, used when the first two are unset.
  Appearance dark{1, blue};
  Appearance light{2, blue};
  Appearance themeDark{0, std::nullopt, true, {1, 0, 0}};
  // The same base gives a lighter accent on dark and a darker one on light, while accentBase stays
  // as it came. Comparing the dumped text fixes the order of the keys as well.
  EXPECT_EQ(colors::colorsRecord(dark).dump(),
            R"({"dark":true,"accent":"#88cbff","accentBase":"#0078d4"})");
  EXPECT_EQ(colors::colorsRecord(light).dump(),
            R"({"dark":false,"accent":"#005a9f","accentBase":"#0078d4"})");
  // No preference and no accent: the GTK theme decides both.
  EXPECT_EQ(colors::colorsRecord(themeDark).dump(),
            R"({"dark":true,"accent":"#ff9999","accentBase":"#ff0000"})");
  EXPECT_EQ(colors::hex({0, 120 / 255.0, 212 / 255.0}), "#0078d4");
  EXPECT_EQ(colors::hex({1, 1, 1}), "#ffffff");
}

TEST(ColorsTest, AccentOutsideTheUnitRangeIsUnset) {
  // Both ends of the range are valid.
  EXPECT_TRUE(colors::validAccent(0, 0.5, 1));
  EXPECT_FALSE(colors::validAccent(-0.1, 0.5, 1));
  EXPECT_FALSE(colors::validAccent(0, 1.01, 1));
  // Every ordered comparison with NaN is false, so a check that only looks for values outside the
  // range would let it through.
  EXPECT_FALSE(colors::validAccent(0, 0, std::nan("")));
}

TEST(FullscreenTest, AFailedQueryCountsAsNotFullScreen) {
  bool yes = true, no = false;
  EXPECT_TRUE(fullscreenFrom(&yes));
  EXPECT_FALSE(fullscreenFrom(&no));
  // A null pointer stands for a query that gave no answer.
  EXPECT_FALSE(fullscreenFrom(nullptr));
}

TEST(JsonDepthTest, CountsBracketsOutsideStrings) {
  EXPECT_EQ(jsonDepth("1"), 0u);
  // The deepest point is inside {, [, { and [, which makes four.
  EXPECT_EQ(jsonDepth(R"({"a":[1,{"b":[]}]})"), 4u);
  // The escaped quote does not end the string, so the brackets after it still don't count and only
  // the outer brace does.
  EXPECT_EQ(jsonDepth(R"({"a":"[[[[\"[["})"), 1u);
  // Brackets that are never closed count too, so the depth can be taken from text that is not
  // valid JSON.
  EXPECT_EQ(jsonDepth(std::string(100000, '[')), 100000u);
}

}  // namespace
}  // namespace vorlin
