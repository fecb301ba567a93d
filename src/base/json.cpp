/*
 * Measures how deeply a JSON text nests in one pass without recursion, so depth costs no stack.
 */
#include "base/json.h"

#include <algorithm>

namespace vorlin {

size_t jsonDepth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // In "a\"[" the escaped quote does not end the string, so the bracket after it stays
      // uncounted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace vorlin
