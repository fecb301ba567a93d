// A stored settings or shelf document: whatever the file holds, loading it never crashes, and a
// value that loads is saved and loaded back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../cpp/temp_dir.h"
#include "store/store.h"

namespace {
// A folder of the run's own, removed when the fuzzer ends.
const std::filesystem::path& folder() {
  static const vorlin::testing::TempDir dir;
  return dir.path();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlin;
  std::ofstream(folder() / "settings.json", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  CommandResult loaded = loadJson("settings", folder());
  if (!loaded.ok()) std::abort();
  if (loaded.result().is_null()) return 0;
  if (!saveJson("settings", loaded.result(), folder()).ok()) return 0;  // too large
  CommandResult again = loadJson("settings", folder());
  if (prettyJson(again.result()) != prettyJson(loaded.result())) std::abort();
  return 0;
}
