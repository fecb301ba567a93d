// Voice sync against the test sound server: a pipe microphone fed with espeak-ng's speech at
// the pace of a real one, PocketSphinx with the installed model.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "process.h"
#include "speech_fixtures.h"
#include "temp_dir.h"
#include "voice/linux/sphinx_recognizer.h"
#include "voice/linux/voice_worker.h"
#include "voice/phrases.h"
#include "voice_events.h"

namespace vorlin::voice {
namespace {

using namespace std::chrono_literals;
using testing::run;
using testing::SpeakingMicrophone;
using testing::TempDir;

// The "index" of a match event is a position in this list, so reordering the sentences changes the
// expectations of the tests below.
const std::vector<std::string> kScript = {
    "Welcome to the quarterly review.",
    "Next we will look at the numbers for the second quarter.",
    "Sales grew in every region except the north.",
    "Our new mobile app launched in April.",
    "Thank you all for listening.",
};

// What espeak-ng says, as 16 kHz mono samples.
std::string speech(const std::string& text, const std::string& voice = "en-us") {
  std::string samples = testing::speech(text, voice);
  EXPECT_FALSE(samples.empty()) << "espeak-ng said nothing for " << text;
  return samples;
}

using Events = testing::VoiceEvents;

// Each test makes its worker as a local, so the worker is gone before events_, which its sink
// writes to through a plain pointer. The microphone is declared ahead of the worker for the same
// reason: it is destroyed after it.
class VoiceTest : public ::testing::Test {
 protected:
  VoiceOptions options(const std::string& source) {
    VoiceOptions o;
    o.source = source;
    return o;
  }
  TempDir dir_;
  Events events_;
};

TEST_F(VoiceTest, HearsScriptSentencesAndNothingElse) {
  SpeakingMicrophone mic(dir_.path() / "speech.fifo");
  ASSERT_TRUE(mic.ready());
  VoiceWorker worker(options(mic.name()), events_.sink());
  ASSERT_TRUE(worker.start(kScript).ok());
  Json e = events_.next(10s);
  ASSERT_EQ(e["kind"], "listening") << e.dump();
  EXPECT_EQ(e["language"], "en-US");
  std::this_thread::sleep_for(1s);  // the first utterance after the start calibrates

  // One worker hears these in order. The unrelated sentence sits between two real ones, so the
  // match after it also shows that a miss does not stop the listening.
  struct Said {
    std::string text;
    std::string voice;
    int index;  // -1: must not match anything
  } said[] = {
      {kScript[1], "en-us", 1},
      {"The weather is nice and sunny today.", "en-us", -1},
      {kScript[3], "en-gb", 3},
      {"the numbers for the second quarter", "en-us", 1},  // its second half
      {kScript[4], "en-us", 4},
  };
  for (const auto& s : said) {
    mic.say(speech(s.text, s.voice));
    // 16000 samples of 2 bytes make 32000 bytes a second. The pause lets the recognizer see where
    // the utterance ends.
    mic.say(std::string(32000 * 2, '\0'));  // two seconds of silence after it
    mic.waitQuiet();
    // Asked for only after waitQuiet, because the audio plays at its real pace and would use up
    // the 500 ms by itself.
    Json heard = events_.next(500ms);
    if (s.index < 0) {
      EXPECT_TRUE(heard.is_null()) << s.text << " was heard as " << heard.dump();
      continue;
    }
    ASSERT_FALSE(heard.is_null()) << s.text << " was not heard";
    EXPECT_EQ(heard["kind"], "match");
    EXPECT_EQ(heard["index"], s.index) << s.text;
    // The exact band may vary with the voice, so anything but "low" will do.
    EXPECT_NE(heard["confidence"], "low") << s.text;
  }

  ASSERT_TRUE(worker.stop().ok());
  EXPECT_EQ(events_.next(2s)["kind"], "stopped");
}

// The same sentence is said twice, muted and then unmuted. The second time proves that the
// microphone and the recognizer work, so the missing event of the first can only come from the
// mute.
TEST_F(VoiceTest, AMutedMicrophoneIsSilence) {
  SpeakingMicrophone mic(dir_.path() / "speech.fifo");
  ASSERT_TRUE(mic.ready());
  VoiceWorker worker(options(mic.name()), events_.sink());
  ASSERT_TRUE(worker.start(kScript).ok());
  ASSERT_EQ(events_.next(10s)["kind"], "listening");
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(run({"/usr/bin/pactl", "set-source-mute", mic.name(), "1"}, {}).exitCode, 0);
  mic.say(speech(kScript[2]));
  mic.say(std::string(32000 * 2, '\0'));
  mic.waitQuiet();
  EXPECT_TRUE(events_.next(500ms).is_null());
  ASSERT_EQ(run({"/usr/bin/pactl", "set-source-mute", mic.name(), "0"}, {}).exitCode, 0);
  mic.say(speech(kScript[2]));
  mic.say(std::string(32000 * 2, '\0'));
  mic.waitQuiet();
  Json heard = events_.next(2s);
  EXPECT_EQ(heard["index"], 2) << heard.dump();
}

// The first sentence after listening began starts the prompter following: heard with the
// model's average cepstral mean instead of this microphone's, it was often missed or rated low.
TEST(VoiceFirstSentence, IsHeardAsSurelyAsTheRest) {
  // Before anyone speaks: a quiet room, and one where a rustle opens an utterance of its own.
  const std::string quiet = testing::roomNoise(6.5);
  // Both rooms last equally long, 3 + 2.5 + 1 = 6.5, so they differ in the rustle and not in how
  // much noise the recognizer gets to adapt to.
  const std::string rooms[] = {
      quiet, testing::roomNoise(3) + testing::roomNoise(2.5, 0.03) + testing::roomNoise(1)};
  ASSERT_FALSE(quiet.empty()) << "sox made no noise";
  // Feeds raw 16-bit samples in blocks of 320, which is 20 ms at 16 kHz, with a shorter last block
  // where needed. The 24000 zeros add 1.5 s, so that the utterance ends within the call. Gives the
  // last sentence heard, or nothing. The position passed in stays -1, as no sentence has been
  // reached yet.
  auto feed = [](Recognizer& r, const std::string& raw) {
    std::vector<int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    s.resize(s.size() + 24000, 0);  // a pause after it
    std::optional<Heard> heard;
    for (size_t i = 0; i < s.size(); i += 320)
      if (auto h = r.feed({s.data() + i, std::min<size_t>(320, s.size() - i)}, -1)) heard = h;
    return heard;
  };
  for (size_t room = 0; room < std::size(rooms); ++room) {
    for (const char* voice : {"en-us", "en-gb", "en-us+f3", "en-gb-scotland"}) {
      for (int first : {0, 2}) {
        SCOPED_TRACE(std::string(voice) + (room ? ", after a rustle" : ", in a quiet room"));
        // Built anew for each room, voice and sentence: a recognizer that has already heard speech
        // would have adapted to it, and the sentence would no longer be a first one.
        auto built = Recognizer::build(kScript, RecognizerOptions{}, [] { return false; });
        ASSERT_TRUE(built.ok()) << built.error();
        // Refers into `built`, which has to stay alive as long as r is used.
        Recognizer& r = *built.value();
        // The noise must go through the same recognizer ahead of the speech, since what it learns
        // from the room is what the test is about.
        EXPECT_FALSE(feed(r, rooms[room])) << "room noise was heard as a sentence";
        auto heard = feed(r, speech(kScript[first], voice));
        ASSERT_TRUE(heard) << "\"" << kScript[first] << "\" was not heard";
        EXPECT_EQ(heard->tag.index, first) << "heard \"" << heard->hypothesis << "\"";
        EXPECT_TRUE(heard->band == Band::High || heard->band == Band::Medium)
            << "\"" << kScript[first] << "\" rated " << bandName(heard->band) << " ("
            << heard->score << " a frame)";
      }
    }
  }
}

// The licences make a script of 600 long sentences: seconds to prepare.
std::vector<std::string> longScript() {
  // Filled up to at least 700, so that there is something to cut at the 600 which capSentences
  // leaves, however many sentences the licence yields.
  auto out = testing::licenceSentences({"GPL-3"});
  while (out.size() < 700) out.push_back("Sentence number " + std::to_string(out.size()) + ".");
  return out;
}

TEST_F(VoiceTest, StopWhileALongScriptIsPreparedStopsAtOnce) {
  SpeakingMicrophone mic(dir_.path() / "speech.fifo");
  ASSERT_TRUE(mic.ready());
  auto script = capSentences(longScript());
  ASSERT_EQ(script.size(), 600u);
  {
    VoiceWorker worker(options(mic.name()), events_.sink());
    ASSERT_TRUE(worker.start(script).ok());
    // Gives the build time to begin, so that the stop lands in the middle of it.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(worker.stop().ok());
    // The stop is handled while the grammar is still being built, and the build is dropped.
    EXPECT_EQ(events_.next(1s)["kind"], "stopped");
    // A build that was not dropped would report "listening" once it finished; the long wait leaves
    // room for that.
    Json later = events_.next(8s);
    EXPECT_TRUE(later.is_null()) << later.dump();
    // Quitting while another one builds joins both threads.
    ASSERT_TRUE(worker.start(script).ok());
  }
  // The worker was destroyed at the end of the block, during its second build, and must not have
  // sent anything on the way out.
  EXPECT_TRUE(events_.next(100ms).is_null());
}

TEST_F(VoiceTest, ErrorsSayWhatIsMissing) {
  SpeakingMicrophone mic(dir_.path() / "speech.fifo");
  ASSERT_TRUE(mic.ready());
  struct Case {
    const char* what;
    std::vector<std::string> script;
    std::string model;
    std::string source;
    std::string error;
  } cases[] = {
      {"no model", kScript, "/nonexistent/model", mic.name(),
       "speech engine not available (no speech model at /nonexistent/model)"},
      {"nothing to say",
       {"?!", "\U0001F642 \U0001F44D", "..."},
       "",
       mic.name(),
       "could not prepare the script (none of its words can be recognised)"},
      {"no such microphone", kScript, "", "mic_that_is_not_there",
       "could not listen to the microphone (No such entity)"},
  };
  for (const auto& c : cases) {
    VoiceOptions o = options(c.source);
    // An empty model in the table keeps the default one.
    if (!c.model.empty()) o.recognizer.modelDir = c.model;
    VoiceWorker worker(o, events_.sink());
    // Succeeds even in these cases: the work happens on the worker's side, and its failure arrives
    // later as an event.
    ASSERT_TRUE(worker.start(c.script).ok());
    Json e = events_.next(10s);
    EXPECT_EQ(e["kind"], "error") << c.what << ": " << e.dump();
    EXPECT_EQ(e["message"], c.error) << c.what;
    // Nothing listens after an error; a later Start tries again from the beginning.
    EXPECT_TRUE(events_.next(300ms).is_null()) << c.what;
  }
  // After quit there is nobody left to send an event, so here start itself returns the error.
  VoiceWorker closed(options(mic.name()), events_.sink());
  closed.quit();
  auto st = closed.start(kScript);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "sending on a closed channel");
}

TEST_F(VoiceTest, NoSoundServer) {
  const char* was = getenv("PULSE_SERVER");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  std::string saved = was ? was : "";
  // Nothing listens at this path in the fresh folder, so connecting fails whether or not a real
  // sound server is running.
  setenv("PULSE_SERVER", ("unix:" + (dir_.path() / "nothing.sock").string()).c_str(), 1);
  {
    // The inner block ends the worker before the variable is put back, so it sees the same server
    // address for its whole life.
    VoiceWorker worker(options(""), events_.sink());
    ASSERT_TRUE(worker.start(kScript).ok());
    Json e = events_.next(10s);
    EXPECT_EQ(e["kind"], "error") << e.dump();
    EXPECT_EQ(e["message"], "could not listen to the microphone (Connection refused)");
  }
  setenv("PULSE_SERVER", saved.c_str(), 1);
}

}  // namespace
}  // namespace vorlin::voice
