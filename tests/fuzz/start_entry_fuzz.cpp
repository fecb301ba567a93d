// A login start entry, as the next start reads it: any executable read from one is written back
// into an entry that names the same executable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "win/start_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlin;
  auto exe = startEntryTarget(std::string_view(reinterpret_cast<const char*>(data), size));
  if (exe && exe->string().find_first_of("\n\r") == std::string::npos &&
      startEntryTarget(startEntryText(*exe)) != exe) {
    std::abort();
  }
  return 0;
}
