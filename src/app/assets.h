#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlin {

// One file of the interface build, Brotli-compressed into the executable.
struct EmbeddedAsset {
  const char* path;  // "/index.html", "/assets/island-3f9a.js"
  const char* mime;
  const unsigned char* data;
  size_t size;
  size_t rawSize;
};

const std::vector<EmbeddedAsset>& embeddedAssets();

struct Asset {
  std::string mime;
  std::string body;
};

// The decompressed file for a request path ("/" means "/index.html"), or nothing.
std::optional<Asset> findAsset(std::string_view path);

// The policy served with the document: nothing from the network, no inline scripts.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'";

}  // namespace vorlin
