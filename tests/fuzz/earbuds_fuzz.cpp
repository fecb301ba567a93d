// What any device nearby may advertise as company 0x004C's data, at any strength, and the
// manufacturer data BlueZ passes on, as any bytes read as its D-Bus type.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/glib_handles.h"
#include "earbuds/earbuds_core.h"
#include "earbuds/linux/bluez_worker.h"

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
  (void)statusRecord(true, {{"Buds", true}}, {{"Buds", size ? data[size - 1] : 0}}, fresh);

  // As D-Bus delivers it: untrusted bytes in the serialised form of a{qv}.
  vorlin::VariantPtr dict(g_variant_ref_sink(
      g_variant_new_from_data(G_VARIANT_TYPE("a{qv}"), data, size, FALSE, nullptr, nullptr)));
  vorlin::VariantPtr strength(g_variant_ref_sink(g_variant_new_int16(-40)));
  if (auto heard = readAdvertisement(dict.get(), strength.get())) {
    (void)snapshot.offer(heard->payload, heard->rssi, now);
  }
  return 0;
}
