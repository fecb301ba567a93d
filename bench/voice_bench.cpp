// Voice sync: how often it is right, and how sure, on synthetic speech (espeak-ng in several
// voices and speeds, with noise mixed in, half sentences and lines that are not in the script);
// the latency from the end of speech to the match through a paced pipe microphone of the test
// sound server; CPU while listening to silence and to speech; the grammar's build time and
// memory for 20 and 600 sentences. Run inside scripts/test-env.sh.
//   voice_bench
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "speech_fixtures.h"
#include "voice/linux/sphinx_recognizer.h"
#include "voice/linux/voice_worker.h"

using namespace vorlin;
using namespace vorlin::voice;
using Clock = std::chrono::steady_clock;

namespace {

const std::vector<std::string> kScript = {
    "Good morning everyone and thank you for joining the quarterly review.",
    "Let me start with a quick look at where we stand today.",
    "Revenue grew by twelve percent compared with the same quarter last year.",
    "Most of that growth came from the new subscription plans.",
    "Customer churn went down for the third quarter in a row.",
    "The mobile app now has more than two million active users.",
    "We shipped the new search experience at the end of March.",
    "It made finding older documents much faster and more searchable.",
    "Support tickets about search dropped by almost half.",
    "Next I want to talk about hiring.",
    "We brought on fourteen engineers and three designers.",
    "Onboarding them took longer than we planned.",
    "That is why two projects slipped into the next quarter.",
    "Our biggest risk right now is the data center migration.",
    "The team has a plan and a clear schedule for it.",
    "We will test the fallback before we move any customer data.",
    "Marketing will launch the spring campaign in April.",
    "The budget stays the same as last year.",
    "Please send me your questions before Friday.",
    "Thank you all, and let's have a great quarter.",
};

// Expected index -1: a match with one of these is an error whatever sentence it names. Some borrow
// words from the script, such as "Thank you all" and "the mobile app", so a few shared words must
// not be enough for a sure match.
const std::vector<std::string> kOutOfScript = {
    "The weather is nice and sunny today.",
    "Can everyone hear me now?",
    "I think we should order lunch for the team.",
    "My cat likes to sleep on the keyboard.",
    "Thank you all for coming.",
    "We will talk about the mobile app later.",
};

// The fields stay text because they go to testing::speech() as they are.
struct Voice {
  const char* name;
  const char* speed;
  const char* pitch;
};
// accuracy() picks from these with i % 2 for the halves and live() with i % 4, so fewer than four
// entries would make live() read past the end.
const Voice kVoices[] = {
    {"en-us", "150", "50"},
    {"en-gb", "175", "50"},
    {"en-us+f3", "130", "60"},
    {"en-gb-scotland", "195", "50"},
};

// 16 kHz mono samples of espeak-ng saying `text`, with pink noise about 15 dB below when asked.
std::string speech(const std::string& text, const Voice& v, bool noise) {
  std::string raw = testing::speech(text, v.name, v.speed, v.pitch);
  if (!noise || raw.empty()) return raw;
  // The samples go through a file because the pipeline reads them twice: the first sox takes only
  // their length, as synth replaces the sound with pink noise, and the second mixes that noise,
  // from its standard input, with the speech. In the shell, "sh" becomes $0 and the file's path
  // $1.
  char tmpl[] = "/tmp/vorlin-voice-XXXXXX";
  int fd = mkstemp(tmpl);
  (void)!write(fd, raw.data(), raw.size());
  close(fd);
  auto mixed = testing::run(
      {"/bin/sh", "-c",
       "sox -V1 -t raw -r 16000 -c 1 -b 16 -e signed \"$1\" -p synth pinknoise vol 0.04 | sox -V1 "
       "-m -t raw -r 16000 -c 1 -b 16 -e signed \"$1\" -t sox - -t raw -r 16000 -c 1 -b 16 -e "
       "signed -",
       "sh", tmpl},
      {});
  unlink(tmpl);
  // If sox fails or gives nothing, the clean speech stands in, so the utterance is still played
  // and counted.
  return mixed.exitCode == 0 && !mixed.out.empty() ? mixed.out : raw;
}

// Reads the bytes as 16-bit samples in this machine's byte order. An odd last byte is dropped: 5
// bytes give 2 samples.
std::vector<int16_t> samples(const std::string& raw) {
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  return s;
}

// Cuts a sentence where halfSplit() says, so that the spoken halves end at the same word as that
// function's. Words before m go to the first half, the rest to the second: with m = 5 of 11 words,
// 5 and 6. A split of 0 means the sentence has no halves, and the answer is empty.
std::vector<std::string> halvesOf(const std::string& sentence) {
  auto words = phraseWords(sentence);
  size_t m = halfSplit(words.size());
  if (m == 0) return {};
  std::string halves[2];
  for (size_t i = 0; i < words.size(); ++i) {
    std::string& h = halves[i < m ? 0 : 1];
    if (!h.empty()) h += ' ';
    h += words[i];
  }
  return {halves[0], halves[1]};
}

// CPU time of all threads of this process, so the voice worker's count along with the bench's own.
// Child processes do not count. Only the difference between two calls means anything.
double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The line reads like "VmRSS:   51200 kB": substr(6) drops the label, and stol skips the blanks
// and stops before the unit. Without such a line the answer is 0.
long rssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// --- accuracy -------------------------------------------------------------------------------

struct Tally {
  // wrongInScript is a script sentence taken for another one; outOfScript is a line from outside
  // the script that matched anything at all.
  int correct = 0, wrongInScript = 0, outOfScript = 0;
};

// One recognizer hears every utterance in turn, as in a long talk, so what it keeps between
// sentences is part of the result. Each utterance ends up either in the tally of its match's band
// or in one of the two counts for no match.
void accuracy() {
  auto r = Recognizer::build(kScript, RecognizerOptions{}, [] { return false; });
  if (!r.ok()) {
    std::printf("accuracy: %s\n", r.error().c_str());
    return;
  }
  Recognizer& rec = *r.value();
  std::map<std::string, Tally> bands;
  int missedInScript = 0, silentOut = 0, utterances = 0;
  // One second of silence at 16 kHz. It is fed twice after each utterance, so that the recognizer
  // can notice the end of speech and a late match still counts for the utterance it belongs to.
  const std::vector<int16_t> gap(16000, 0);
  auto run = [&](const std::string& raw, int want) {
    ++utterances;
    std::optional<Heard> heard;
    auto feed = [&](const std::vector<int16_t>& s) {
      // Slices of 320 samples are 20 ms at 16 kHz, and the last may be shorter: 1000 samples go in
      // as 320, 320, 320 and 40. When several slices bring a match, the last one stands.
      for (size_t i = 0; i < s.size(); i += 320) {
        size_t n = std::min<size_t>(320, s.size() - i);
        if (auto h = rec.feed({s.data() + i, n}, -1)) heard = h;
      }
    };
    feed(samples(raw));
    feed(gap);
    feed(gap);
    // No match is a miss for a script sentence but the wanted outcome for a line from outside it,
    // so the two are counted apart.
    if (!heard) {
      (want >= 0 ? missedInScript : silentOut)++;
      return;
    }
    Tally& t = bands[bandName(heard->band)];
    // Only the index decides: a half matched as its whole sentence, or the other way round, is
    // still right.
    bool wrong = want < 0 || heard->tag.index != want;
    if (getenv("VOICE_BENCH_DEBUG"))
      std::printf("  %s %s %.1f \"%s\" %d\n", wrong ? "WRONG" : "right",
                  heard->tag.half ? "half" : "whole", heard->score, heard->hypothesis.c_str(),
                  heard->tag.index);
    // Sure but wrong matches are what the goal of 0 forbids, so each is printed with its details,
    // ahead of the table.
    if (wrong && (heard->band == Band::High || heard->band == Band::Medium))
      std::printf("  rated %s but wrong: heard \"%s\" (%.1f a frame) as sentence %d%s, said %d\n",
                  bandName(heard->band), heard->hypothesis.c_str(), heard->score, heard->tag.index,
                  heard->tag.half ? " (a half)" : "", want);
    if (want < 0)
      ++t.outOfScript;
    else if (heard->tag.index == want)
      ++t.correct;
    else
      ++t.wrongInScript;
  };
  // 4 voices by 2 noise settings by 20 sentences make 160 utterances; the 6 lines from outside the
  // script, clean only, add 24. The halves come on top.
  for (const auto& v : kVoices) {
    for (bool noise : {false, true}) {
      for (size_t i = 0; i < kScript.size(); ++i)
        run(speech(kScript[i], v, noise), static_cast<int>(i));
    }
    for (const auto& s : kOutOfScript) run(speech(s, v, false), -1);
  }
  // A half is expected to match the index of its whole sentence. Even sentences use the first
  // voice, odd ones the second.
  for (size_t i = 0; i < kScript.size(); ++i)
    for (const auto& half : halvesOf(kScript[i]))
      run(speech(half, kVoices[i % 2], false), static_cast<int>(i));

  std::printf(
      "voice sync: accuracy on synthetic speech, %d utterances (4 voices, clean and with pink "
      "noise,\n",
      utterances);
  std::printf("  halves of long sentences, %zu lines not in the script)\n", kOutOfScript.size());
  std::printf("  %-10s %8s %14s %14s\n", "band", "correct", "wrong sentence", "not in script");
  // These must be spelled as bandName() spells them, since they are the map's keys. A band that
  // never came up is created here with zeros.
  for (const char* b : {"high", "medium", "low", "rejected"}) {
    const Tally& t = bands[b];
    std::printf("  %-10s %8d %14d %14d\n", b, t.correct, t.wrongInScript, t.outOfScript);
  }
  std::printf("  %-10s %8d %14s %14d\n", "no match", missedInScript, "", silentOut);
  int wrongSure = bands["high"].wrongInScript + bands["high"].outOfScript +
                  bands["medium"].wrongInScript + bands["medium"].outOfScript;
  std::printf("  wrong matches rated high or medium: %d (goal 0)\n", wrongSure);
}

// --- the first sentence after listening began -----------------------------------------------

// Each run starts listening anew, hears five seconds of room noise, then one sentence and another;
// the first is the one that starts the prompter following, so it must be as reliable as the rest.
void firstSentence() {
  // sure is the part of right that was rated high or medium. A match with the wrong sentence adds
  // to none of the three, so right and missed can sum to less than the runs.
  struct Row {
    int right = 0, sure = 0, missed = 0;
  } first, second;
  int runs = 0;
  const auto noise = samples(testing::roomNoise(5.0));
  const std::vector<int16_t> gap(24000, 0);
  for (size_t v = 0; v < std::size(kVoices); ++v) {
    // Every third sentence with the one after it: i runs 0, 3, up to 18, which is 7 pairs for each
    // voice and 28 runs in all. The bound on i + 1 keeps the second sentence inside the script.
    for (size_t i = 0; i + 1 < kScript.size(); i += 3) {
      auto r = Recognizer::build(kScript, RecognizerOptions{}, [] { return false; });
      if (!r.ok()) {
        std::printf("first sentence: %s\n", r.error().c_str());
        return;
      }
      Recognizer& rec = *r.value();
      auto hear = [&](const std::vector<int16_t>& s) {
        std::optional<Heard> heard;
        for (size_t k = 0; k < s.size(); k += 320)
          if (auto h = rec.feed({s.data() + k, std::min<size_t>(320, s.size() - k)}, -1)) heard = h;
        return heard;
      };
      auto tally = [](Row& row, const std::optional<Heard>& h, size_t want) {
        if (!h) {
          ++row.missed;
        } else if (h->tag.index == static_cast<int>(want)) {
          ++row.right;
          if (h->band == Band::High || h->band == Band::Medium) ++row.sure;
        }
      };
      ++runs;
      (void)hear(noise);
      auto said = samples(speech(kScript[i], kVoices[v], false));
      // The 1.5 s of silence belongs to the same hear() call, so the match arrives there and is
      // not credited to the next sentence.
      said.insert(said.end(), gap.begin(), gap.end());
      tally(first, hear(said), i);
      auto next = samples(speech(kScript[i + 1], kVoices[v], false));
      next.insert(next.end(), gap.begin(), gap.end());
      tally(second, hear(next), i + 1);
    }
  }
  std::printf("voice sync: the first sentence after listening began, %d runs (4 voices, 5 s of\n",
              runs);
  std::printf("  room noise first); goal: the first as reliable as the one after it\n");
  std::printf("  %-24s %8s %16s %10s\n", "", "right", "high or medium", "no match");
  std::printf("  %-24s %8d %16d %10d\n", "first sentence", first.right, first.sure, first.missed);
  std::printf("  %-24s %8d %16d %10d\n", "the sentence after it", second.right, second.sure,
              second.missed);
}

// --- live: latency and CPU --------------------------------------------------------------------

void live() {
  testing::SpeakingMicrophone mic("/tmp/mic_bench_" + std::to_string(getpid()) + ".fifo");
  if (!mic.ready()) {
    std::printf("voice sync live: no pipe microphone on the sound server\n");
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  // Filled by the worker's callback and read here, under m. The mutex, the condition variable and
  // this list are declared before the worker, so they are destroyed after it and its callback
  // never finds them gone.
  std::vector<std::pair<Clock::time_point, Json>> events;
  VoiceOptions o;
  o.source = mic.name();
  VoiceWorker worker(o, [&](const Json& e) {
    std::lock_guard lock(m);
    events.emplace_back(Clock::now(), e);
    cv.notify_all();
  });
  // Waits for a total number of events, not for a new one, so an event that came before the call
  // is not missed.
  auto waitEvent = [&](size_t count, std::chrono::seconds s) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, s, [&] { return events.size() >= count; });
  };
  (void)worker.start(kScript);
  if (!waitEvent(1, std::chrono::seconds(10)) || events[0].second["kind"] != "listening") {
    std::printf("voice sync live: did not start listening\n");
    return;
  }
  // Keeps the work of starting to listen out of the idle figure.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  double c0 = cpuSeconds();
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(20));
  // CPU seconds per second of wall time: 0.2 s of CPU over 20 s is 0.01, printed as 1 %.
  double idle = (cpuSeconds() - c0) / std::chrono::duration<double>(Clock::now() - t0).count();

  std::vector<double> latencies;
  int right = 0, said = 0;
  c0 = cpuSeconds();
  t0 = Clock::now();
  for (size_t i = 0; i < kScript.size(); i += 2) {
    std::string raw = speech(kScript[i], kVoices[i % 4], false);
    // Taken before the sentence is said: the events so far belong to earlier sentences, and
    // events[before] is the first that can belong to this one.
    size_t before;
    {
      std::lock_guard lock(m);
      before = events.size();
    }
    auto end = mic.sayAndWait(raw);
    ++said;
    if (waitEvent(before + 1, std::chrono::seconds(3))) {
      std::lock_guard lock(m);
      auto& [at, e] = events[before];
      // Only that first event is judged. Another kind or another index leaves the sentence
      // unmatched and adds no latency, so the latencies describe right matches alone.
      if (e["kind"] == "match" && e["index"] == static_cast<int>(i)) {
        ++right;
        latencies.push_back(std::chrono::duration<double, std::milli>(at - end).count());
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  }
  double speaking = (cpuSeconds() - c0) / std::chrono::duration<double>(Clock::now() - t0).count();
  (void)worker.stop();
  std::sort(latencies.begin(), latencies.end());
  // Needs the latencies sorted. With 10 of them, 0.5 picks index 5, the sixth smallest; the clamp
  // keeps a p of 1 on the last.
  auto pct = [&](double p) {
    return latencies.empty() ? 0.0
                             : latencies[std::min(latencies.size() - 1,
                                                  static_cast<size_t>(p * latencies.size()))];
  };
  std::printf(
      "voice sync live through a paced pipe microphone (%d sentences said, %d matched right)\n",
      said, right);
  std::printf("  latency end of speech to match: median %.0f ms, max %.0f ms (goal under 500 ms)\n",
              pct(0.5), latencies.empty() ? 0.0 : latencies.back());
  std::printf("  CPU listening to silence: %.2f %% of one core (goal under 2 %%)\n", idle * 100);
  std::printf("  CPU while sentences are spoken with 1.2 s pauses: %.1f %% of one core\n",
              speaking * 100);
}

// --- grammar size ------------------------------------------------------------------------------

void grammarSize() {
  // Every licence text of the system, cut into sentences: long, plain sentences.
  const auto licence =
      testing::licenceSentences({"GPL-3", "Apache-2.0", "LGPL-2.1", "MPL-2.0", "GPL-2", "GFDL-1.3",
                                 "Artistic", "LGPL-3", "CC0-1.0"});
  {
    // Stop while 600 sentences are being prepared: from the command to the "stopped" event.
    std::mutex m;
    std::condition_variable cv;
    Clock::time_point stoppedAt{};
    // Preparation may send other events first; only "stopped" ends the measurement.
    VoiceWorker worker(VoiceOptions{}, [&](const Json& e) {
      if (e["kind"] != "stopped") return;
      std::lock_guard lock(m);
      stoppedAt = Clock::now();
      cv.notify_all();
    });
    (void)worker.start(capSentences(licence));
    // Lets the preparation get under way, so that Stop arrives in the middle of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Read before the call, so the time spent inside stop() counts too.
    auto asked = Clock::now();
    (void)worker.stop();
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return stoppedAt != Clock::time_point{}; });
    std::printf(
        "voice sync: Stop while 600 sentences are prepared answered in %.1f ms (goal under 100 "
        "ms)\n",
        std::chrono::duration<double, std::milli>(stoppedAt - asked).count());
  }
  std::printf(
      "voice sync: preparing a script (dictionary, pronunciations, grammar, both decoders)\n");
  for (size_t n : {size_t(20), size_t(600)}) {
    std::vector<std::string> script = n == 20 ? kScript : capSentences(licence);
    // Never grows the list: with fewer licence sentences than n, the run uses what there is, and
    // the printed count shows it.
    script.resize(std::min(n, script.size()));
    long before = rssKb();
    auto t0 = Clock::now();
    auto r = Recognizer::build(script, RecognizerOptions{}, [] { return false; });
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    // Read while r is still alive, so the built recognizer's memory is in the difference.
    long after = rssKb();
    std::printf("  %3zu sentences: %.2f s, +%.0f MB resident (%s, %d grammar states)\n",
                script.size(), secs, (after - before) / 1024.0, r.ok() ? "ok" : r.error().c_str(),
                r.ok() ? r.value()->grammar().states : 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "first") {
    firstSentence();
    return 0;
  }
  // Runs first, so its memory readings come before the other parts have built recognizers of their
  // own.
  grammarSize();
  std::printf("\n");
  accuracy();
  std::printf("\n");
  firstSentence();
  std::printf("\n");
  live();
  return 0;
}
