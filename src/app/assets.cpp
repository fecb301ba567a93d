/*
 * Looks a request path up among the embedded files by a linear, exact match and unpacks the hit
 * into a fresh string.
 */
#include "app/assets.h"

#include <brotli/decode.h>

namespace vorlin {

std::optional<Asset> findAsset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const EmbeddedAsset& a : embeddedAssets()) {
    if (path != a.path) continue;
    Asset out{a.mime, std::string(a.rawSize, '\0')};
    // Goes in as the room in the body and comes back as the bytes written, so a file that unpacks
    // short counts as not found.
    size_t size = a.rawSize;
    if (BrotliDecoderDecompress(a.size, a.data, &size,
                                reinterpret_cast<uint8_t*>(out.body.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != a.rawSize) {
      return std::nullopt;
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace vorlin
