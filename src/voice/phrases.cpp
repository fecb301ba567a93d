/*
 * Prepares script sentences for listening and grades how well a match fits. Text is repaired to
 * valid UTF-8 before GLib's character functions walk it, since they don't check their input.
 * Sentences are capped by count and by characters, words are cut out by Unicode class, and a score
 * per frame becomes a band, with separate limits for half phrases.
 */
#include "voice/phrases.h"

#include <glib.h>

namespace vorlin::voice {
namespace {

std::string validUtf8(std::string_view s) {
  char* v = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
  std::string out(v);
  g_free(v);
  return out;
}

bool isApostrophe(gunichar c) { return c == '\'' || c == 0x2019 || c == 0x2018 || c == 0x02BC; }

}  // namespace

std::vector<std::string> capSentences(std::vector<std::string> sentences) {
  if (sentences.size() > kMaxSentences) sentences.resize(kMaxSentences);
  for (auto& s : sentences) {
    s = validUtf8(s);
    // The length is tested first because g_utf8_offset_to_pointer doesn't stop at the end of a
    // shorter string.
    if (g_utf8_strlen(s.c_str(), -1) > static_cast<glong>(kMaxSentenceChars)) {
      const char* end = g_utf8_offset_to_pointer(s.c_str(), kMaxSentenceChars);
      s.resize(static_cast<size_t>(end - s.c_str()));
    }
  }
  return sentences;
}

std::vector<std::string> phraseWords(std::string_view sentence) {
  std::string text = validUtf8(sentence);
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (g_unichar_isalnum(c) || g_unichar_ismark(c)) {
      char buf[6];
      word.append(buf, static_cast<size_t>(g_unichar_to_utf8(c, buf)));
    } else if (isApostrophe(c)) {
      word += '\'';
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has no promised content, so it is emptied before the next word.
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  // An apostrophe alone ("'") or at a word's edge is quoting, not part of the word.
  std::vector<std::string> out;
  for (auto& w : words) {
    size_t b = w.find_first_not_of('\'');
    if (b == std::string::npos) continue;
    size_t e = w.find_last_not_of('\'');
    // "'tis'" has b = 1 and e = 3, so three bytes are kept: "tis".
    out.push_back(w.substr(b, e - b + 1));
  }
  return out;
}

size_t halfSplit(size_t n) { return n >= 8 ? n / 2 : 0; }

Band band(double a, bool half, size_t words) {
  // Measured on synthetic speech in several voices with noise: no wrong match reached medium.
  if (half) {
    // Tested before the word count, so a short half can still be rejected. At -5, six words are
    // low as a half but medium as a whole phrase.
    if (a < -12) return Band::Rejected;
    if (words < 5) return Band::Low;
    if (a >= 0) return Band::High;
    if (a >= -4) return Band::Medium;
    return Band::Low;
  }
  if (a >= -3) return Band::High;
  if (a >= -10) return Band::Medium;
  if (a >= -16) return Band::Low;
  return Band::Rejected;
}

const char* bandName(Band b) {
  switch (b) {
    case Band::High:
      return "high";
    case Band::Medium:
      return "medium";
    case Band::Low:
      return "low";
    case Band::Rejected:
      break;
  }
  return "rejected";
}

}  // namespace vorlin::voice
