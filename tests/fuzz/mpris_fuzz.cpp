// What a media player publishes on the bus, in GVariant's wire form: read as the media worker
// reads it, then turned into the record the page gets.
#include <glib.h>

#include <cstdint>

#include "media/linux/mpris_worker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlin::media;
  GBytes* bytes = g_bytes_new(data, size);
  GVariant* both =
      g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(a{sv}a{sv})"), bytes, FALSE));
  GVariant* root = g_variant_get_child_value(both, 0);
  GVariant* player = g_variant_get_child_value(both, 1);
  PlayerProps p = readPlayerProperties(root, player);
  MediaCore core([](const vorlin::Json& r) {
    (void)r.dump(-1, ' ', false, vorlin::Json::error_handler_t::replace);
  });
  core.artworkToLoad(p);
  core.publish(&p, static_cast<int64_t>(size) * 1000, 1e12);
  (void)acceptableDataUrl(p.artUrl);
  (void)artworkDataUrl(p.artUrl, p.title);
  g_variant_unref(player);
  g_variant_unref(root);
  g_variant_unref(both);
  g_bytes_unref(bytes);
  return 0;
}
