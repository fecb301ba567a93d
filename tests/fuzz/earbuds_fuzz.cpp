// What any device nearby may advertise as company 0x004C's data, at any strength.
#include <cstddef>
#include <cstdint>
#include <span>

#include "earbuds/earbuds_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlin::earbuds;
  std::span<const uint8_t> payload(data, size);
  if (auto b = decodeAdvertisement(payload)) {
    for (const auto& v : {b->left, b->right, b->caseLevel})
      if (v && (*v < 0 || *v > 100 || *v % 10 != 0)) __builtin_trap();
  }
  static BroadcastSnapshot snapshot;
  static auto now = Clock::now();
  now += std::chrono::milliseconds(size * 37 % 9000);
  int rssi = size ? -static_cast<int>(data[0] % 100) : 0;
  (void)snapshot.offer(payload, rssi, now);
  auto fresh = snapshot.fresh(now);
  (void)statusRecord(true, {"Buds"}, {{"Buds", size ? data[size - 1] : 0}}, fresh);
  return 0;
}
