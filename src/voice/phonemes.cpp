/*
 * Turns one espeak-ng pronunciation into the space-separated phones of the speech model. The input
 * is cut into mnemonics at underscores and blanks, stress and similar marks are dropped on the
 * way, and each mnemonic goes through a fixed table, first as written and then with its variant
 * suffix peeled off. Mnemonics with no entry are left out without an error, so the result can be
 * shorter than the input, or empty.
 */
#include "voice/phonemes.h"

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlin::voice {
namespace {

// espeak-ng's English mnemonics, stress marks removed, in the model's phone set.
const std::unordered_map<std::string, const char*>& table() {
  static const std::unordered_map<std::string, const char*> t = {
      // vowels
      {"a", "AE"},
      {"aa", "AA"},
      {"a#", "AH"},
      {"A", "AA"},
      {"A:", "AA"},
      {"A@", "AA R"},
      {"aI", "AY"},
      {"aI@", "AY ER"},
      {"aI3", "AY ER"},
      {"aU", "AW"},
      {"aU@", "AW ER"},
      {"@", "AH"},
      {"@2", "AH"},
      {"@5", "AH"},
      {"@L", "AH L"},
      {"@r", "ER"},
      {"3", "ER"},
      {"3:", "ER"},
      {"e", "EH"},
      {"E", "EH"},
      {"E2", "EH"},
      {"e@", "EH R"},
      {"eI", "EY"},
      {"i", "IY"},
      {"i:", "IY"},
      {"i@", "IH R"},
      {"i@3", "IH R"},
      {"I", "IH"},
      {"I#", "IH"},
      {"I2", "IH"},
      {"0", "AA"},
      {"O", "AO"},
      {"O:", "AO"},
      {"O@", "AO R"},
      {"o@", "AO R"},
      {"OI", "OY"},
      {"oU", "OW"},
      {"oU#", "OW"},
      {"u", "UW"},
      {"u:", "UW"},
      {"U", "UH"},
      {"U@", "UH R"},
      {"V", "AH"},
      // consonants
      {"b", "B"},
      {"d", "D"},
      {"D", "DH"},
      {"dZ", "JH"},
      {"f", "F"},
      {"g", "G"},
      {"h", "HH"},
      {"j", "Y"},
      {"k", "K"},
      {"l", "L"},
      {"m", "M"},
      {"n", "N"},
      {"N", "NG"},
      {"p", "P"},
      {"r", "R"},
      {"s", "S"},
      {"S", "SH"},
      {"t", "T"},
      {"T", "TH"},
      {"tS", "CH"},
      {"v", "V"},
      {"w", "W"},
      {"x", "K"},
      {"z", "Z"},
      {"Z", "ZH"},
      {"W", "W"},
      {"C", "HH"},
  };
  return t;
}

// The exact spelling wins over a stripped one: "a#" has its own entry and gives AH, where
// stripping first would give AE. "l/2" is tried as "l/" and then as "l", which gives L. Null means
// that no shorter form matched either.
const char* lookUp(std::string p) {
  const auto& t = table();
  if (auto it = t.find(p); it != t.end()) return it->second;
  // Variants carry digits or # after the base mnemonic (t#, l/2, n-): try without them.
  while (!p.empty() && (std::isdigit(static_cast<unsigned char>(p.back())) || p.back() == '#' ||
                        p.back() == '-' || p.back() == '/')) {
    p.pop_back();
    if (auto it = t.find(p); it != t.end()) return it->second;
  }
  return nullptr;
}

}  // namespace

std::string cmuPhones(std::string_view espeak) {
  std::string out;
  size_t count = 0;
  std::string token;
  auto flush = [&] {
    if (token.empty()) return;
    if (const char* phones = lookUp(token)) {
      if (!out.empty()) out += ' ';
      out += phones;
      // Counts mnemonics, not phones: "A@" adds "AA R" but counts once.
      ++count;
    }
    token.clear();
  };
  for (char c : espeak) {
    if (c == '_' || c == ' ' || c == '\t') {
      flush();
    } else if (c == '\'' || c == ',' || c == '%' || c == '=' || c == ';' || c == '?' || c == '\n' ||
               c == '\r') {
      // stress, syllable and glottal marks carry no phone of their own
    } else {
      // The marks above don't end a token, so "'3:" is looked up as "3:".
      token += c;
    }
  }
  // The last mnemonic may have no separator after it.
  flush();
  // A pronunciation this long is spelled-out letters of another script, not a word.
  if (count > 40) return {};
  return out;
}

}  // namespace vorlin::voice
