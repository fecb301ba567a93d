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

}  // namespace vorlin
