#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin::voice {

// What one Start listens for at most.
inline constexpr size_t kMaxSentences = 600;
inline constexpr size_t kMaxSentenceChars = 400;

// The first 600 sentences, each cut to its first 400 characters (not bytes; a broken UTF-8
// sequence is replaced first).
std::vector<std::string> capSentences(std::vector<std::string> sentences);

// The words a sentence is heard as: letters and digits of any script, apostrophes and white
// space stay, everything else is a blank. Typographic apostrophes count as ASCII ones, so
// "Don’t" stays one word. Letter case is kept.
std::vector<std::string> phraseWords(std::string_view sentence);

// Where a phrase of `n` words is cut into the halves it is also heard as; 0 for none (under 8).
size_t halfSplit(size_t n);

// How sure a match is, from the grammar's score against a free phone loop's, per frame. A half
// sentence fits wrong speech more easily, so its bands are stricter, and a half of fewer than
// five words is never more than low: "thank you all and" fits "thank you all for coming" well.
enum class Band : std::uint8_t { High, Medium, Low, Rejected };
Band band(double scorePerFrame, bool half, size_t words);
const char* bandName(Band b);

}  // namespace vorlin::voice
