/*
 * Pins down how the guard's command line is read, in two layers. parseGuardPid turns text into an
 * unsigned 32-bit number, and parseGuardArgs takes that number from the third argument and the
 * marker path from the fourth. The second layer is stricter: 0 and 4294967295 parse as numbers but
 * are refused as processes.
 */
#include "mic/guard_args.h"

#include <gtest/gtest.h>

namespace vorlin::mic {
namespace {

TEST(GuardArgsTest, ProcessIdRules) {
  struct Case {
    const char* text;
    std::optional<uint32_t> pid;
  };
  // 4294967295 is the largest 32-bit value; one more must be refused, not wrapped to 0.
  for (const Case& c : std::vector<Case>{
           {"1234", 1234u},
           {"+1234", 1234u},
           {"0", 0u},
           {"007", 7u},
           {"4294967295", 4294967295u},
           {"4294967296", std::nullopt},
           {"99999999999999999999999", std::nullopt},
           {"", std::nullopt},
           {"+", std::nullopt},
           {"-", std::nullopt},
           {"-1", std::nullopt},
           {"++1", std::nullopt},
           {"12a", std::nullopt},
           {"abc", std::nullopt},
           {" 12", std::nullopt},
           {"1.5", std::nullopt},
       }) {
    EXPECT_EQ(parseGuardPid(c.text), c.pid) << c.text;
  }
}

TEST(GuardArgsTest, BothArgumentsAreNeeded) {
  const char* full[] = {"vorlin", "--mic-guard", "+42", "/tmp/mic-guard.json", "extra"};
  auto a = parseGuardArgs(5, full);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->pid, 42u);
  EXPECT_EQ(a->markerPath, "/tmp/mic-guard.json");
  // The array still holds a path, but a count of 3 puts it out of bounds.
  EXPECT_FALSE(parseGuardArgs(3, full));
  EXPECT_FALSE(parseGuardArgs(2, full));
  const char* bad[] = {"vorlin", "--mic-guard", "x1", "/tmp/m"};
  EXPECT_FALSE(parseGuardArgs(4, bad));
}

// A guard for no process that can exist would never end.
TEST(GuardArgsTest, OnlyProcessIdsThatCanExist) {
  for (const char* pid : {"0", "+0", "2147483648", "4294967295"}) {
    const char* argv[] = {"vorlin", "--mic-guard", pid, "/tmp/m"};
    EXPECT_FALSE(parseGuardArgs(4, argv)) << pid;
  }
  // 2147483647 is the largest signed 32-bit number, so these two are the ends of the accepted
  // range.
  for (const char* pid : {"1", "2147483647"}) {
    const char* argv[] = {"vorlin", "--mic-guard", pid, "/tmp/m"};
    EXPECT_TRUE(parseGuardArgs(4, argv)) << pid;
  }
}

}  // namespace
}  // namespace vorlin::mic
