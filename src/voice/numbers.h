#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::voice {

// Written numbers in the forms people say them, so that the grammar can hear them.

// "twenty one thousand four hundred five"; digit by digit past the trillions.
std::string cardinal(uint64_t n);

// Signs around numbers become words before a sentence is cut into words: "12%" → "12 percent",
// "$3.5 million" → "3 point 5 million dollars", "1,500" → "1500".
std::string speakSigns(std::string_view sentence);

// Every way one written word may be said, each a word sequence, lower case. A word without
// digits is itself; "2024" → {"twenty twenty four", "two thousand twenty four"}; "3rd" →
// {"third"}; "007" → {"oh oh seven"}; "mp3" → {"mp three"}.
std::vector<std::vector<std::string>> spokenForms(std::string_view word);

}  // namespace vorlin::voice
