// What a provider's cost report may answer: any body, on every page, for both providers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ai/spend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlin;
  const std::string body(reinterpret_cast<const char*>(data), size);
  int asked = 0;
  ai::SecretFetch fetch = [&](const std::string& url, const net::Headers&) -> Result<net::Reply> {
    ++asked;
    // The cursor went into the query as one value: nothing of it can start another parameter.
    auto page = url.find("&page=");
    if (page != std::string::npos && url.find_first_of("&#? ", page + 6) != std::string::npos)
      __builtin_trap();
    return net::Reply{200, body, "application/json"};
  };
  for (const char* provider : {"anthropic", "openai"}) {
    asked = 0;
    auto r = ai::spendReport(provider, "k", {}, fetch, std::chrono::system_clock::now());
    if (asked > 4) __builtin_trap();
    if (r && !std::isfinite(r->at("amountUsd").get<double>())) __builtin_trap();
  }
  return 0;
}
