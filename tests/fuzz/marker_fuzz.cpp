// The crash marker, as the guard and the next start read it: a marker that parses writes back
// to the same marker.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mic/marker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlin::mic;
  auto m = parseMarker(std::string_view(reinterpret_cast<const char*>(data), size));
  if (m && parseMarker(markerText(*m)) != m) std::abort();
  return 0;
}
