// The media record's rules: which player is the current session, when a record is new, and the
// artwork of a track.
#include "media/media_core.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlin::media {
namespace {

PlayerProps song(std::string title, std::string status = "Playing") {
  PlayerProps p;
  p.desktopEntry = "mpv";
  p.identity = "mpv Media Player";
  p.title = std::move(title);
  p.artist = "Band";
  p.status = std::move(status);
  p.canPlay = p.canPause = p.canNext = p.canPrev = p.canControl = true;
  p.lengthUs = 180'000'000;
  return p;
}

TEST(MediaSessionsTest, TheNewestPlayerToStartPlayingElseTheNewestActive) {
  Sessions s;
  EXPECT_EQ(s.current(), nullptr);
  s.update("a", song("A"));
  s.update("b", song("B", "Paused"));
  EXPECT_EQ(*s.current(), "a");  // playing wins over a newer paused one
  s.update("b", song("B"));
  EXPECT_EQ(*s.current(), "b");  // started playing last
  s.update("a", song("A2"));     // a new track is not a new start
  EXPECT_EQ(*s.current(), "b");
  s.update("b", song("B", "Paused"));
  EXPECT_EQ(*s.current(), "a");
  s.remove("a");  // a player that quits hands over
  EXPECT_EQ(*s.current(), "b");
  PlayerProps tab = song("");
  tab.artist = "";
  s.update("tab", tab);  // playing, but without title and artist
  EXPECT_EQ(*s.current(), "b");
  s.remove("b");
  EXPECT_EQ(s.current(), nullptr);
}

struct Sent {
  std::vector<Json> records;
  MediaCore core{[this](const Json& r) { records.push_back(r); }};
};

TEST(MediaCoreTest, SendsARecordOnlyWhenItChanges) {
  Sent sent;
  const PlayerProps p = song("One");
  sent.core.publish(nullptr, std::nullopt, 1000);
  EXPECT_TRUE(sent.records.empty()) << "nothing playing at start is no news";

  sent.core.publish(&p, 5'000'000, 10'000);
  ASSERT_EQ(sent.records.size(), 1u);
  const Json& first = sent.records[0];
  EXPECT_EQ(first.dump(),
            R"({"title":"One","artist":"Band","album":"","app":"mpv","artUrl":null,"playing":true,)"
            R"("canPlayPause":true,"canNext":true,"canPrev":true,"positionMs":5000.0,)"
            R"("durationMs":180000.0,"sampledAtMs":10000.0})");

  // Readings that follow the clock are the same timeline.
  sent.core.publish(&p, 5'350'000, 10'350);
  sent.core.publish(&p, 6'000'000, 11'100);
  EXPECT_EQ(sent.records.size(), 1u);
  // A seek is news.
  sent.core.publish(&p, 60'000'000, 11'500);
  ASSERT_EQ(sent.records.size(), 2u);
  EXPECT_EQ(sent.records[1]["positionMs"], 60000.0);

  // Pausing: one record, and a paused position stays put.
  const PlayerProps paused = song("One", "Paused");
  sent.core.publish(&paused, 60'500'000, 12'000);
  sent.core.publish(&paused, 60'500'000, 20'000);
  ASSERT_EQ(sent.records.size(), 3u);
  EXPECT_EQ(sent.records[2]["playing"], false);

  // A live stream has no timeline, so reading it again is no news either.
  PlayerProps live = song("Radio");
  live.lengthUs.reset();
  sent.core.publish(&live, 1'000'000, 13'000);
  sent.core.publish(&live, 9'000'000, 21'000);
  ASSERT_EQ(sent.records.size(), 4u);
  EXPECT_TRUE(sent.records[3]["positionMs"].is_null());
  EXPECT_TRUE(sent.records[3]["durationMs"].is_null());
  EXPECT_EQ(sent.records[3]["sampledAtMs"], 0.0);

  // Controls follow CanControl; a position that cannot be read leaves the timeline out.
  PlayerProps locked = song("Locked");
  locked.canControl = false;
  sent.core.publish(&locked, std::nullopt, 14'000);
  ASSERT_EQ(sent.records.size(), 5u);
  EXPECT_EQ(sent.records[4]["canPlayPause"], false);
  EXPECT_EQ(sent.records[4]["canNext"], false);
  EXPECT_TRUE(sent.records[4]["positionMs"].is_null());

  // Without title and artist: nothing playing.
  PlayerProps bare = song("");
  bare.artist = "";
  sent.core.publish(&bare, 0, 15'000);
  ASSERT_EQ(sent.records.size(), 6u);
  EXPECT_TRUE(sent.records[5].is_null());
  EXPECT_TRUE(sent.core.last().is_null());
}

TEST(MediaCoreTest, ArtworkIsTriedSixTimesPerTrackAndKeptForIt) {
  Sent sent;
  PlayerProps p = song("One");
  p.artUrl = "file:///gone.png";
  const std::string key = MediaCore::trackKey(p);
  for (int i = 0; i < kArtworkTries; ++i) {
    ASSERT_EQ(sent.core.artworkToLoad(p), p.artUrl) << "try " << i;
    EXPECT_EQ(sent.core.artworkToLoad(p), std::nullopt) << "one try at a time";
    sent.core.artworkLoaded(key, std::nullopt);
  }
  EXPECT_EQ(sent.core.artworkToLoad(p), std::nullopt) << "tries used up";

  // Another track starts afresh; a late answer for the old one is dropped.
  p.title = "Two";
  ASSERT_TRUE(sent.core.artworkToLoad(p));
  EXPECT_FALSE(sent.core.artworkLoaded(key, "data:image/png;base64,AAAA"));
  EXPECT_TRUE(sent.core.artworkLoaded(MediaCore::trackKey(p), "data:image/png;base64,QUJD"));
  sent.core.publish(&p, std::nullopt, 1);
  EXPECT_EQ(sent.records.back()["artUrl"], "data:image/png;base64,QUJD");

  // The same title and artist again (the next track of an album of one name): the same picture.
  p.album = "Other";
  p.artUrl = "file:///other.png";
  EXPECT_EQ(sent.core.artworkToLoad(p), std::nullopt);
  sent.core.publish(&p, std::nullopt, 2);
  EXPECT_EQ(sent.records.back()["artUrl"], "data:image/png;base64,QUJD");
}

TEST(MediaCoreTest, ArtworkBecomesADataUrlOfItsType) {
  const std::string png = "\x89PNG\r\n\x1a\n....";
  struct Case {
    std::string bytes, type;
    std::optional<std::string> want;
  } cases[] = {
      {png, "", "data:image/png;base64,iVBORw0KGgouLi4u"},
      {png, "application/octet-stream", "data:image/png;base64,iVBORw0KGgouLi4u"},
      {"RIFF....WEBP", "", "data:image/webp;base64,UklGRi4uLi5XRUJQ"},
      {"\xff\xd8\xff", "", "data:image/jpeg;base64,/9j/"},
      {"GIF89a", "image/gif", "data:image/gif;base64,R0lGODlh"},
      {"abc", "image/png; charset=binary", "data:image/png;base64,YWJj"},
      {"", "image/png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(artworkDataUrl(c.bytes, c.type), c.want) << c.type;

  EXPECT_TRUE(artworkDataUrl(std::string(kArtworkLimit, 'x'), "image/png"));
  EXPECT_FALSE(artworkDataUrl(std::string(kArtworkLimit + 1, 'x'), "image/png"));

  for (const char* ok : {"data:image/png;base64,iVBORw0K", "data:image/jpeg;base64,/9j/+A=="})
    EXPECT_TRUE(acceptableDataUrl(ok)) << ok;
  for (const char* bad : {"data:text/html;base64,PGI+", "data:image/png,<svg>",
                          "data:image/png;base64,", "data:image/png\");x:(;base64,AAAA",
                          "data:image/png;base64,AA AA", "data:image/svg+xml;base64,PHN2Zz4=\"x"})
    EXPECT_FALSE(acceptableDataUrl(bad)) << bad;
}

TEST(MediaCoreTest, CommandNames) {
  EXPECT_EQ(parseCommand("playpause"), MediaCommand::PlayPause);
  EXPECT_EQ(parseCommand("next"), MediaCommand::Next);
  EXPECT_EQ(parseCommand("prev"), MediaCommand::Previous);
  for (const char* bad : {"stop", "Next", "", "next "}) EXPECT_EQ(parseCommand(bad), std::nullopt);
}

}  // namespace
}  // namespace vorlin::media
