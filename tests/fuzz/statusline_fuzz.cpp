// Claude Code's status JSON on standard input: any bytes give one printable line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ai/statusline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto s = vorlin::ai::buildStatusLine(input, 1'800'000'000);
  if (s.line.empty() || s.line.find('\n') != std::string::npos) std::abort();
  return 0;
}
