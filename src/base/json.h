#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace vorlin {

// Records on the wire keep their members in the order they were built.
using Json = nlohmann::ordered_json;

// The nesting depth of a JSON text (brackets outside strings), to refuse texts so deep that
// walking them would exhaust the stack.
size_t jsonDepth(std::string_view text);

// The deepest document read from anywhere (a file, standard input, the page). Nothing this
// program writes comes near it; a deeper one would crash the reader or whoever copies it.
inline constexpr size_t kMaxJsonDepth = 256;

// Whether `text` nests deeper than kMaxJsonDepth: such a text counts as not JSON.
inline bool tooDeep(std::string_view text) { return jsonDepth(text) > kMaxJsonDepth; }

}  // namespace vorlin
