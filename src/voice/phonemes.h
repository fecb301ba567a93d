#pragma once

#include <string>
#include <string_view>

namespace vorlin::voice {

// A word's pronunciation as espeak-ng prints it (`espeak-ng -q -x --sep=_`, one line a word:
// "s_'3:_tS_@_b_@L") in the speech model's phones ("S ER CH AH B AH L"). Empty when nothing
// usable is left.
std::string cmuPhones(std::string_view espeak);

}  // namespace vorlin::voice
