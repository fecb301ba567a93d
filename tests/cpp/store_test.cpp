#include "store/store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/files.h"
#include "temp_dir.h"

namespace vorlin {
namespace {

using json = vorlin::Json;
using vorlin::testing::namesIn;
using vorlin::testing::slurp;
using vorlin::testing::spit;
using vorlin::testing::TempDir;

class StoreTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::filesystem::path folder = tmp.path() / "data" / "app.vorlin.desktop";

  json load(const char* name = "settings") {
    CommandResult r = loadJson(name, folder);
    EXPECT_TRUE(r.ok()) << r.errorText();
    return r.result();
  }
};

TEST_F(StoreTest, RoundTripSortsKeysAtEveryLevelAndCreatesTheFolder) {
  EXPECT_EQ(load(), nullptr);  // before any save
  json value = json::parse(R"({"b": {"z": 1, "a": [true, null, "x"]}, "a": {}, "B": []})");
  ASSERT_TRUE(saveJson("settings", value, folder).ok());
  EXPECT_EQ(slurp(folder / "settings.json"),
            "{\n"
            "  \"B\": [],\n"
            "  \"a\": {},\n"
            "  \"b\": {\n"
            "    \"a\": [\n"
            "      true,\n"
            "      null,\n"
            "      \"x\"\n"
            "    ],\n"
            "    \"z\": 1\n"
            "  }\n"
            "}");
  // Loaded back, the members come in the stored (sorted) order.
  EXPECT_EQ(load().dump(), R"({"B":[],"a":{},"b":{"a":[true,null,"x"],"z":1}})");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(load("shelf"), nullptr);  // the two stores are separate files
}

TEST_F(StoreTest, NumberFormsAndBareValues) {
  struct Case {
    const char* in;
    const char* file;
  };
  for (const Case& c : std::vector<Case>{
           {"null", "null"},
           {"9007199254740993", "9007199254740993"},  // past double precision, kept whole
           {"-9223372036854775808", "-9223372036854775808"},
           {"0.1", "0.1"},
           {"2.5e-7", "2.5e-07"},
           {"\"caf\\u00e9 \\ud83d\\ude00\"", "\"café 😀\""},
       }) {
    ASSERT_TRUE(saveJson("shelf", json::parse(c.in), folder).ok()) << c.in;
    EXPECT_EQ(slurp(folder / "shelf.json"), c.file) << c.in;
    EXPECT_EQ(load("shelf"), json::parse(c.in)) << c.in;
  }
}

TEST_F(StoreTest, SizeLimitIsExactAndATooLargeValueKeepsTheOldFile) {
  ASSERT_TRUE(saveJson("settings", json{{"keep", 1}}, folder).ok());
  const std::string before = slurp(folder / "settings.json");
  // A string's text is its characters plus two quotes.
  EXPECT_TRUE(saveJson("shelf", std::string(kStoreLimit - 2, 'a'), folder).ok());
  EXPECT_EQ(std::filesystem::file_size(folder / "shelf.json"), kStoreLimit);

  CommandResult r = saveJson("settings", std::string(kStoreLimit - 1, 'a'), folder);
  EXPECT_EQ(r.errorText(), "too large");
  EXPECT_EQ(slurp(folder / "settings.json"), before);
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"settings.json", "shelf.json"}));
}

TEST_F(StoreTest, DamagedFilesLoadAsNullAndAreKeptAsideBeforeTheNextSave) {
  std::filesystem::create_directories(folder);
  const std::vector<std::string> damaged{std::string(""),
                                         std::string("{\"a\": 1"),
                                         std::string("{\"a\": 1} x"),
                                         std::string("{\"a\": \"\xff\xfe\"}"),
                                         std::string("\0\0\0", 3),
                                         std::string(3000, '[')};
  std::vector<std::filesystem::path> kept;
  for (const std::string& text : damaged) {
    spit(folder / "settings.json", text);
    CommandResult r = loadJson("settings", folder, [&](const auto& p) { kept.push_back(p); });
    EXPECT_EQ(r.result(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.json"));
  }
  // Each was kept aside; the latest three stay, the newest under the plain name.
  ASSERT_EQ(kept.size(), damaged.size());
  EXPECT_EQ(kept.back(), folder / "settings.json.broken");
  EXPECT_EQ(slurp(folder / "settings.json.broken"), damaged[5]);
  EXPECT_EQ(slurp(folder / "settings.json.broken.1"), damaged[4]);
  EXPECT_EQ(slurp(folder / "settings.json.broken.2"), damaged[3]);
  EXPECT_EQ(namesIn(folder),
            (std::vector<std::string>{"settings.json.broken", "settings.json.broken.1",
                                      "settings.json.broken.2"}));

  // A missing file and a good one are left as they are.
  EXPECT_EQ(load("shelf"), nullptr);
  ASSERT_TRUE(saveJson("settings", json{{"ok", true}}, folder).ok());
  EXPECT_EQ(load(), (json{{"ok", true}}));
  EXPECT_EQ(namesIn(folder).size(), 4u);
}

TEST_F(StoreTest, OnlyTheTwoStoreNamesAreAccepted) {
  for (const char* name : {"Settings", "SHELF", "notes", "", "../settings", "settings/../shelf",
                           "/etc/passwd", "settings.json"}) {
    EXPECT_EQ(loadJson(name, folder).errorText(), "unknown store") << name;
    EXPECT_EQ(saveJson(name, 1, folder).errorText(), "unknown store") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder));  // nothing touched
}

TEST_F(StoreTest, FileSystemFailuresGiveTheSystemTextAndKeepTheOldFile) {
  // A folder that cannot be made: a file stands where a parent folder should be.
  spit(tmp.path() / "file", "x");
  EXPECT_EQ(loadJson("settings", tmp.path() / "file" / "sub").errorText(),
            "Not a directory (os error 20)");

  ASSERT_TRUE(saveJson("settings", json{{"v", 1}}, folder).ok());
  const std::string before = slurp(folder / "settings.json");

  // The rename is refused: the target is a folder with something in it. The temporary file
  // goes again, the folder stays as it was.
  std::filesystem::create_directories(folder / "shelf.json" / "x");
  CommandResult r = saveJson("shelf", json{{"v", 3}}, folder);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.errorText().find("(os error"), std::string::npos);
  EXPECT_EQ(slurp(folder / "settings.json"), before);
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"settings.json", "shelf.json"}));
}

// Several writers of one file at once (status lines of parallel sessions, say): every reader
// sees one writer's whole text, and no temporary file is left.
TEST_F(StoreTest, ConcurrentWritersNeverMixTheirTexts) {
  std::filesystem::create_directories(folder);
  const auto target = folder / "shared.json";
  std::atomic<bool> stop{false};
  std::atomic<int> broken{0};
  std::thread reader([&] {
    while (!stop) {
      auto text = readWholeFile(target);
      if (text && json::parse(*text, nullptr, false).is_discarded()) ++broken;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 6; ++w) {
    writers.emplace_back([&, w] {
      // Texts of different lengths, so that a mix of two shows as invalid JSON.
      const std::string text = json{{"writer", w}, {"pad", std::string(w * 4000, 'x')}}.dump();
      for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(writeFileAtomically(target, text, Durability::Fast).ok());
      }
    });
  }
  for (auto& t : writers) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(broken, 0);
  EXPECT_FALSE(json::parse(slurp(target), nullptr, false).is_discarded());
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"shared.json"});
}

TEST_F(StoreTest, TemporariesOfWritersThatDiedAreRemovedAndOthersStay) {
  std::filesystem::create_directories(folder);
  // A process that has ended: its pid is free (until reused, which a test run does not wait for).
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string me = std::to_string(::getpid());
  for (const std::string& name : std::vector<std::string>{
           "settings.json." + std::to_string(dead) + "-0.tmp",
           "shelf.json." + std::to_string(dead) + "-3.tmp", "settings.json." + me + "-1.tmp",
           "notes.tmp", "x.abc-1.tmp", "settings.json.99999999999-1.tmp", "settings.json"}) {
    spit(folder / name, "{}");
  }
  EXPECT_EQ(removeOrphanedTemporaries(folder), 2);
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{
                                 "notes.tmp", "settings.json", "settings.json." + me + "-1.tmp",
                                 "settings.json.99999999999-1.tmp", "x.abc-1.tmp"}));
  EXPECT_EQ(removeOrphanedTemporaries(tmp.path() / "missing"), 0);
}

}  // namespace
}  // namespace vorlin
