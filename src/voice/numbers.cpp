/*
 * Turns written numbers into the words a speaker would say. One entry point rewrites signs in
 * running text, turning dollar amounts, percentages and decimals into words while leaving whole
 * numbers as digits. Another takes a single word and gives its possible readings, each a list of
 * words, with the plain reading last. Both rest on the same small tables and on helpers that
 * append to a string, adding spaces as needed.
 */
#include "voice/numbers.h"

#include <glib.h>

#include <array>
#include <cctype>

namespace vorlin::voice {
namespace {

constexpr std::array<const char*, 20> kSmall = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit; the first two are empty because numbers under 20 come from the table
// above.
constexpr std::array<const char*, 10> kTens = {"",      "",      "twenty",  "thirty", "forty",
                                               "fifty", "sixty", "seventy", "eighty", "ninety"};
// Used when digits are read one by one, where zero is "oh"; as a number on its own it is "zero".
constexpr std::array<const char*, 10> kDigitNames = {"oh",   "one", "two",   "three", "four",
                                                     "five", "six", "seven", "eight", "nine"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isDigit(c)) return false;
  return true;
}

// Needs n below 1000, as n / 100 indexes a table. Appends to what is already there, and adds
// nothing for 0: 342 gives "three hundred forty two", 300 just "three hundred".
void under1000(unsigned n, std::string& out) {
  auto add = [&out](const char* w) {
    if (!out.empty()) out += ' ';
    out += w;
  };
  if (n >= 100) {
    add(kSmall[n / 100]);
    add("hundred");
    n %= 100;
  }
  if (n >= 20) {
    add(kTens[n / 10]);
    if (n % 10) add(kSmall[n % 10]);
  } else if (n > 0) {
    add(kSmall[n]);
  }
}

// Runs of spaces give no empty entries.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The characters must all be digits, since each one is used as an index: "105" gives "one oh
// five".
std::string digitByDigit(std::string_view digits) {
  std::string out;
  for (char c : digits) {
    if (!out.empty()) out += ' ';
    out += kDigitNames[static_cast<size_t>(c - '0')];
  }
  return out;
}

// "twenty one" → "twenty first"
std::string ordinal(std::string words) {
  static const std::pair<const char*, const char*> kIrregular[] = {
      {"one", "first"},    {"two", "second"}, {"three", "third"},   {"five", "fifth"},
      {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
  size_t at = words.rfind(' ');
  std::string last = at == std::string::npos ? words : words.substr(at + 1);
  std::string head = at == std::string::npos ? "" : words.substr(0, at + 1);
  // Only the last word changes, so "twenty" or "one hundred" in front stays as it is.
  for (auto [from, to] : kIrregular)
    if (last == from) return head + to;
  // "twenty" becomes "twentieth"; the rest just take "th", as in "fourth".
  if (last.size() > 1 && last.back() == 'y') return head + last.substr(0, last.size() - 1) + "ieth";
  return head + last + "th";
}

// "1984" → "nineteen eighty four", "1905" → "nineteen oh five", "2010" → "twenty ten".
std::string yearReading(unsigned n) {
  // Splits four digits into two pairs. The caller passes only values from 1100 to 9999 that are
  // not whole thousands, so the first pair is never empty.
  std::string out;
  under1000(n / 100, out);
  unsigned rest = n % 100;
  if (rest == 0) return out + " hundred";
  if (rest < 10) return out + " oh " + kSmall[rest];
  std::string tail;
  under1000(rest, tail);
  return out + " " + tail;
}

}  // namespace

std::string cardinal(uint64_t n) {
  if (n == 0) return "zero";
  // From 10^15 on there would be 1000 trillions or more, beyond what under1000 can take.
  if (n >= 1'000'000'000'000'000ULL) return digitByDigit(std::to_string(n));
  static const std::pair<uint64_t, const char*> kScales[] = {{1'000'000'000'000ULL, "trillion"},
                                                             {1'000'000'000ULL, "billion"},
                                                             {1'000'000ULL, "million"},
                                                             {1'000ULL, "thousand"}};
  std::string out;
  for (auto [scale, name] : kScales) {
    // A scale with nothing in it is skipped: 1,000,005 gives "one million five". 12,345 first
    // gives "twelve thousand", leaving 345 for the call after the loop.
    if (n >= scale) {
      under1000(static_cast<unsigned>(n / scale), out);
      out += ' ';
      out += name;
      n %= scale;
    }
  }
  under1000(static_cast<unsigned>(n), out);
  return out;
}

std::string speakSigns(std::string_view s) {
  static const char* kScaleWords[] = {"thousand", "million", "billion", "trillion"};
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    // A dollar sign counts only right before a digit; otherwise it is copied like other text.
    bool dollar = c == '$' && i + 1 < s.size() && isDigit(s[i + 1]);
    if (!dollar && !isDigit(c)) {
      out += c;
      ++i;
      continue;
    }
    if (dollar) ++i;
    // A number: digits, with thousands separators and one decimal point inside.
    std::string whole, fraction;
    while (i < s.size()) {
      if (isDigit(s[i])) {
        whole += s[i++];
      } else if (s[i] == ',' && !whole.empty() && i + 3 < s.size() &&
                 allDigits(s.substr(i + 1, 3)) && (i + 4 >= s.size() || !isDigit(s[i + 4]))) {
        // The comma is dropped only when exactly three digits follow. In "1,50" or "1,5000" the
        // number ends at the comma, which is then copied as text.
        ++i;  // 1,500: the comma only groups
      } else {
        break;
      }
    }
    // A digit must follow the point, so the full stop in "in 1984." stays punctuation.
    if (i + 1 < s.size() && s[i] == '.' && isDigit(s[i + 1])) {
      ++i;
      while (i < s.size() && isDigit(s[i])) fraction += s[i++];
    }
    out += whole;
    // Decimals are read digit by digit: 1.05 becomes "1 point oh five".
    if (!fraction.empty()) out += " point " + digitByDigit(fraction);
    if (i < s.size() && s[i] == '%') {
      out += " percent";
      ++i;
    }
    if (dollar) {
      // "$3.5 million" is said "three point five million dollars".
      size_t j = i;
      while (j < s.size() && s[j] == ' ') ++j;
      for (const char* w : kScaleWords) {
        std::string_view sw(w);
        // The letter test keeps "$5 millionaire" from being read as a million. Without a match the
        // position stays put, so the spaces after the amount are copied as usual.
        if (s.substr(j, sw.size()) == sw &&
            (j + sw.size() == s.size() || !g_ascii_isalpha(s[j + sw.size()]))) {
          out += ' ';
          out += sw;
          i = j + sw.size();
          break;
        }
      }
      out += " dollars";
    }
  }
  return out;
}

std::vector<std::vector<std::string>> spokenForms(std::string_view word) {
  char* low = g_utf8_strdown(word.data(), static_cast<gssize>(word.size()));
  std::string w(low);
  g_free(low);
  bool hasDigit = false;
  for (char c : w) hasDigit |= isDigit(c);
  if (!hasDigit) return {{w}};

  if (allDigits(w)) {
    // A leading zero suggests a code, so "007" is "oh oh seven"; a lone "0" goes on and becomes
    // "zero".
    if (w.size() > 1 && w[0] == '0') return {split(digitByDigit(w))};
    // Keeps std::stoull below from overflowing on long runs of digits.
    if (w.size() > 15) return {split(digitByDigit(w))};
    uint64_t n = std::stoull(w);
    std::vector<std::vector<std::string>> forms;
    // Years (and hundreds) are said in pairs: 1984, 2024, 1500 "fifteen hundred".
    bool year = n >= 1100 && n <= 2099 && !(n >= 2000 && n <= 2009) && n % 1000 != 0;
    // Reaches past the years: 4500 gives "forty five hundred" and then "four thousand five
    // hundred". Whole thousands such as 3000 have only the plain form.
    bool hundreds = n >= 1100 && n < 10000 && n % 100 == 0 && n % 1000 != 0;
    if (year || hundreds) forms.push_back(split(yearReading(static_cast<unsigned>(n))));
    // Must stay last: the mixed case below takes the last form as the plain one.
    forms.push_back(split(cardinal(n)));
    return forms;
  }
  // 1st, 2nd, 3rd, 21st, 4th
  size_t d = 0;
  while (d < w.size() && isDigit(w[d])) ++d;
  std::string_view suffix = std::string_view(w).substr(d);
  if (d > 0 && d <= 15 && (suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th")) {
    // "21st" goes through "twenty one" to "twenty first". The suffix is not checked against the
    // number, and the limit of 15 digits keeps the conversion in range.
    return {split(ordinal(cardinal(std::stoull(w.substr(0, d)))))};
  }
  // Letters and digits mixed ("mp3", "4k", "covid19"): each run on its own.
  std::vector<std::string> out;
  size_t i = 0;
  while (i < w.size()) {
    size_t j = i;
    bool digits = isDigit(w[i]);
    while (j < w.size() && isDigit(w[j]) == digits) ++j;
    std::string run = w.substr(i, j - i);
    if (digits) {
      // The run is all digits, so this call goes no deeper. "b2024" therefore gives "b two
      // thousand twenty four", without the paired year reading.
      auto part = spokenForms(run).back();  // the plain reading
      out.insert(out.end(), part.begin(), part.end());
    } else {
      out.push_back(run);
    }
    i = j;
  }
  return {out};
}

}  // namespace vorlin::voice
