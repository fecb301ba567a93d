#include "voice/linux/sphinx_recognizer.h"

#include <gio/gio.h>
#include <pocketsphinx.h>
#include <sphinxbase/fsg_model.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/glib_handles.h"
#include "base/log.h"
#include "voice/phonemes.h"

namespace vorlin::voice {

using Config = Handle<cmd_ln_t, cmd_ln_free_r>;
using Decoder = Handle<ps_decoder_t, ps_free>;
using Fsg = Handle<fsg_model_t, fsg_model_free>;

// Members go in reverse order of declaration, so each decoder is released before the settings it
// was made from.
struct Decoders {
  Config grammarConfig;
  Decoder grammar;
  Config loopConfig;
  Decoder loop;
};

namespace {

constexpr uint64_t kLongestUtterance = 30 * 16000;  // an utterance that never ends is cut here
// An utterance this long (10 ms frames of speech) is speech, not a cough or a click: it moves the
// cepstral mean to this microphone's.
constexpr int kCalibrationFrames = 100;

Error notAvailable(const std::string& why) {
  return Error{"speech engine not available (" + why + ")"};
}
Error notPrepared(const std::string& why) {
  return Error{"could not prepare the script (" + why + ")"};
}

// Expects lower-cased, valid UTF-8: of ASCII only a to z count, and beyond it U+00C0 to U+024F, so
// "é" (U+00E9) passes. A word of digits or Cyrillic letters alone gives false and is not sent to
// espeak-ng.
bool hasLatinLetter(const std::string& w) {
  for (const char* p = w.c_str(); *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if ((c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F)) return true;
  }
  return false;
}

// The dictionary's lines for the script's words (every variant), and which words they cover.
Status readDictionary(const std::string& path, const std::set<std::string>& words,
                      std::string& lines, std::unordered_set<std::string>& known) {
  gchar* raw = nullptr;
  gsize size = 0;
  GErrorSlot err;
  if (!g_file_get_contents(path.c_str(), &raw, &size, err.out()))
    return notAvailable(err.message());
  // Takes over the buffer so that it is freed on return; the views below point into it and must
  // not outlive it.
  CharPtr text(raw);
  std::string_view all(raw, size);
  size_t i = 0;
  while (i < all.size()) {
    size_t eol = all.find('\n', i);
    if (eol == std::string_view::npos) eol = all.size();
    std::string_view line = all.substr(i, eol - i);
    i = eol + 1;
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos) continue;
    std::string_view head = line.substr(0, sp);
    // A variant is listed as "read(2)": cut at the parenthesis it becomes "read" and matches the
    // script's word. The line is still copied whole, mark included, so the decoder sees separate
    // variants.
    if (size_t paren = head.find('('); paren != std::string_view::npos)
      head = head.substr(0, paren);
    std::string word(head);
    if (!words.count(word)) continue;
    known.insert(word);
    lines.append(line);
    lines += '\n';
  }
  return {};
}

// espeak-ng's pronunciations of the words, one line a word, in the model's phones.
std::unordered_map<std::string, std::string> pronounce(const std::string& program,
                                                       const std::vector<std::string>& words) {
  // Failure is not an error here: the map comes back empty or partial, and words without an entry
  // stay out of the known set that the grammar is built with.
  std::unordered_map<std::string, std::string> out;
  if (words.empty()) return out;
  GErrorSlot err;
  const char* argv[] = {program.c_str(), "-q", "-x", "--sep=_", "-v", "en-us", nullptr};
  GObjectPtr<GSubprocess> proc(g_subprocess_newv(
      argv,
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    G_SUBPROCESS_FLAGS_STDERR_SILENCE),
      err.out()));
  if (!proc) {
    logWarning("voice: no pronunciation for " + std::to_string(words.size()) +
               " words: " + err.message());
    return out;
  }
  // Words go in on standard input, one "word." a line: none can be read as an option.
  std::string input;
  for (const auto& w : words) input += w + ".\n";
  gchar* stdoutText = nullptr;
  if (!g_subprocess_communicate_utf8(proc.get(), input.c_str(), nullptr, &stdoutText, nullptr,
                                     err.out())) {
    logWarning("voice: " + program + " failed: " + err.message());
    return out;
  }
  CharPtr owned(stdoutText);
  std::vector<std::string> lines;
  std::string_view all(stdoutText ? stdoutText : "");
  size_t i = 0;
  // A final newline adds no extra entry ("a\nb\n" gives two lines), but a blank line in between
  // counts, which the size check below relies on.
  while (i < all.size()) {
    size_t eol = all.find('\n', i);
    if (eol == std::string_view::npos) eol = all.size();
    lines.emplace_back(all.substr(i, eol - i));
    i = eol + 1;
  }
  if (lines.size() != words.size()) return out;  // lines out of step: trust none of them
  for (size_t k = 0; k < words.size(); ++k) {
    // Output is paired with words by position alone. A word whose phones come out empty is left
    // out.
    std::string phones = cmuPhones(lines[k]);
    if (!phones.empty()) out.emplace(words[k], std::move(phones));
  }
  return out;
}

// A temporary file removed with its owner.
struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

}  // namespace

Result<std::unique_ptr<Recognizer>> Recognizer::build(std::vector<std::string> sentences,
                                                      const RecognizerOptions& o,
                                                      const std::function<bool()>& cancelled) {
  const std::string hmm = o.modelDir + "/en-us";
  const std::string dictPath = o.modelDir + "/cmudict-en-us.dict";
  const std::string phoneLm = o.modelDir + "/en-us-phone.lm.bin";
  // Checked first, so that a missing model is reported as such before any slow work starts.
  for (const auto& p : {hmm + "/mdef", dictPath, phoneLm}) {
    if (!g_file_test(p.c_str(), G_FILE_TEST_EXISTS))
      return notAvailable("no speech model at " + o.modelDir);
  }

  // The dictionary holds the script's words only: the whole one costs 30 MB and a slow start.
  auto words = spokenWords(sentences);
  std::string dictLines;
  std::unordered_set<std::string> known;
  if (auto st = readDictionary(dictPath, words, dictLines, known); !st) return Error{st.error()};
  // The empty message marks a cancelled build; the build thread drops such a result without an
  // event.
  if (cancelled()) return Error{""};
  std::vector<std::string> unknown;
  for (const auto& w : words)
    if (!known.count(w) && hasLatinLetter(w)) unknown.push_back(w);
  auto added = pronounce(o.espeak, unknown);
  // Must come before the grammar is built, or the words espeak-ng pronounced would be left out of
  // it.
  for (const auto& [w, _] : added) known.insert(w);
  if (cancelled()) return Error{""};

  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<Recognizer> r(new Recognizer());
  r->grammar_ =
      buildGrammar(sentences, [&known](const std::string& w) { return known.count(w) > 0; });
  if (r->grammar_.empty()) return notPrepared("none of its words can be recognised");
  // The decoders need at least one word in their dictionary file, whatever the grammar holds.
  if (dictLines.empty()) dictLines = "a AH\n";

  // Declared at function level because both ps_init calls below read the file; it is removed on
  // every way out of the build.
  TempFile dict;
  {
    GErrorSlot err;
    gchar* name = nullptr;
    int fd = g_file_open_tmp("vorlin-voice-XXXXXX.dict", &name, err.out());
    if (fd < 0) return notPrepared(err.message());
    dict.path = name;
    g_free(name);
    // A short write counts as a failure too, since a cut dictionary would lack words the grammar
    // uses.
    bool written =
        write(fd, dictLines.data(), dictLines.size()) == static_cast<ssize_t>(dictLines.size());
    if (close(fd) != 0 || !written) return notPrepared("could not write its dictionary");
  }

  auto d = std::make_unique<Decoders>();
  const std::string post = std::to_string(o.postSpeechFrames);
  // Wide beams: the defaults prune the right sentence away in a grammar of many similar ones.
  d->grammarConfig.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict",
                                     dict.path.c_str(), "-logfn", "/dev/null", "-beam", "1e-80",
                                     "-pbeam", "1e-80", "-wbeam", "1e-60", "-bestpath", "no",
                                     "-vad_postspeech", post.c_str(), nullptr));
  if (!d->grammarConfig) return notAvailable("bad decoder settings");
  d->grammar.reset(ps_init(d->grammarConfig.get()));
  if (!d->grammar) return notAvailable("could not load the speech model");
  size_t n = 0;
  for (const auto& [w, phones] : added) {
    ++n;
    // The last argument makes the decoder update its search, which is costly, so only the last
    // word asks for it: three words pass false, false, true. All must be in before ps_set_fsg,
    // which checks the grammar's words against the dictionary. The phone loop decodes phones and
    // does not need them.
    ps_add_word(d->grammar.get(), w.c_str(), phones.c_str(), n == added.size());
  }
  if (cancelled()) return Error{""};

  ps_decoder_t* ps = d->grammar.get();
  float lw = cmd_ln_float32_r(d->grammarConfig.get(), "-lw");
  const Grammar& g = r->grammar_;
  // Built with the decoder's own log base and language weight, so that its scores are on the scale
  // the search uses.
  Fsg fsg(fsg_model_init("script", ps_get_logmath(ps), lw, g.states));
  if (!fsg) return notPrepared("no memory for the grammar");
  fsg->start_state = g.start;
  fsg->final_state = g.final;
  for (const auto& a : g.arcs) {
    // An arc without a word moves between states without any speech. The 0 given to both kinds is
    // a log probability, that is probability 1, so no arc is favoured over another.
    if (a.word.empty()) {
      fsg_model_null_trans_add(fsg.get(), a.from, a.to, 0);
    } else {
      fsg_model_trans_add(fsg.get(), a.from, a.to, 0,
                          fsg_model_word_add(fsg.get(), a.word.c_str()));
    }
  }
  if (int rc = ps_set_fsg(ps, "script", fsg.get()); rc < 0)
    return Error{"speech engine refused the script (status " + std::to_string(rc) + ")"};
  // The name must be the one the grammar was set under just above.
  if (int rc = ps_set_search(ps, "script"); rc < 0)
    return Error{"speech engine refused the script (status " + std::to_string(rc) + ")"};
  if (cancelled()) return Error{""};

  // The phone loop with context-independent phones: a twentieth of real time.
  d->loopConfig.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict",
                                  dict.path.c_str(), "-logfn", "/dev/null", "-allphone",
                                  phoneLm.c_str(), "-allphone_ci", "yes", "-vad_postspeech",
                                  post.c_str(), nullptr));
  if (!d->loopConfig) return notAvailable("bad decoder settings");
  d->loop.reset(ps_init(d->loopConfig.get()));
  if (!d->loop) return notAvailable("could not load the speech model");

  r->sentences_ = std::move(sentences);
  // Has to precede restart(), which reaches the decoders through this member.
  r->d_ = std::move(d);
  r->restart();
  return r;
}

// A build that gives up early destroys a recognizer whose decoders were never handed over, hence
// the null check.
Recognizer::~Recognizer() {
  // A search frees what its utterance holds only when the utterance ends.
  if (d_ && open_) {
    ps_end_utt(d_->grammar.get());
    ps_end_utt(d_->loop.get());
  }
}

void Recognizer::restart() {
  if (open_) {
    ps_end_utt(d_->grammar.get());
    ps_end_utt(d_->loop.get());
  }
  open_ = true;
  firstUtterance_.clear();
  ps_start_utt(d_->grammar.get());
  ps_start_utt(d_->loop.get());
  inSpeech_ = false;
  uttSamples_ = 0;
}

std::optional<Heard> Recognizer::feed(std::span<const int16_t> samples, int current) {
  if (samples.empty()) return std::nullopt;
  ps_process_raw(d_->grammar.get(), samples.data(), samples.size(), FALSE, FALSE);
  ps_process_raw(d_->loop.get(), samples.data(), samples.size(), FALSE, FALSE);
  uttSamples_ += samples.size();
  if (!calibrated_) {
    // Kept to the last 30 s to 60 s: trimmed seldom, so a long silence costs no copying.
    firstUtterance_.insert(firstUtterance_.end(), samples.begin(), samples.end());
    if (firstUtterance_.size() > 2 * kLongestUtterance)
      firstUtterance_.erase(firstUtterance_.begin(),
                            firstUtterance_.end() - static_cast<ptrdiff_t>(kLongestUtterance));
  }
  bool speaking = ps_get_in_speech(d_->grammar.get());
  if (speaking) {
    inSpeech_ = true;
    if (uttSamples_ < kLongestUtterance) return std::nullopt;
  } else if (!inSpeech_) {
    return std::nullopt;
  }
  auto heard = endUtterance(current);
  if (calibrated_) return heard;
  std::vector<int16_t> first;
  first.swap(firstUtterance_);
  if (lastFrames_ < kCalibrationFrames) return heard;
  // The first speech was heard with the model's average cepstral mean, which fits this
  // microphone badly (the first sentence was often missed); its own sound has now moved the mean,
  // so it is heard again. Room noise that opened an utterance gives no words either time, and
  // the next utterance is heard twice instead.
  bool words = lastWords_;
  ps_process_raw(d_->grammar.get(), first.data(), first.size(), FALSE, FALSE);
  ps_process_raw(d_->loop.get(), first.data(), first.size(), FALSE, FALSE);
  auto again = endUtterance(current);
  calibrated_ = words || lastWords_;
  return again ? again : heard;
}

std::optional<Heard> Recognizer::endUtterance(int current) {
  ps_decoder_t* g = d_->grammar.get();
  ps_decoder_t* l = d_->loop.get();
  ps_end_utt(g);
  ps_end_utt(l);
  int32 grammarScore = 0, loopScore = 0;
  const char* hyp = ps_get_hyp(g, &grammarScore);
  std::string text = hyp ? hyp : "";
  int frames = ps_get_n_frames(g);
  lastFrames_ = frames;
  lastWords_ = hyp && *hyp;
  ps_get_hyp(l, &loopScore);
  ps_start_utt(g);
  ps_start_utt(l);
  inSpeech_ = false;
  uttSamples_ = 0;
  // Alternative pronunciations come back as "word(2)".
  std::string plain;
  for (size_t i = 0; i < text.size();) {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    if (size_t p = word.find('('); p != std::string::npos) word.resize(p);
    if (!word.empty()) {
      if (!plain.empty()) plain += ' ';
      plain += word;
    }
    i = end + 1;
  }
  if (plain.empty() || frames <= 0) return std::nullopt;
  auto tag = lookUp(grammar_, plain, current);
  if (!tag) return std::nullopt;
  double a = static_cast<double>(grammarScore - loopScore) / frames;
  size_t words = static_cast<size_t>(std::count(plain.begin(), plain.end(), ' ') + 1);
  return Heard{*tag, band(a, tag->half, words), a, std::move(plain)};
}

}  // namespace vorlin::voice
