#pragma once

#include <nlohmann/json.hpp>

namespace vorlin {

// Records on the wire keep their members in the order they were built.
using Json = nlohmann::ordered_json;

}  // namespace vorlin
