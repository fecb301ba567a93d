#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace vorlin::net {

// A body larger than this (as UTF-8) is refused.
inline constexpr size_t kBodyLimit = 8 * 1024 * 1024;

struct Reply {
  uint16_t status = 0;
  std::string body;  // fetchText: UTF-8, whatever character set the server declared
  std::string contentType;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// The program's one HTTP GET: follows redirects (to https only), uses the system's proxy
// settings and CA store ($SSL_CERT_FILE when set), gives up on a server that does not answer,
// and stops reading at once past the size limit. Any status is a reply; errors are texts.
Result<Reply> fetchText(const std::string& url, const Headers& extra = {});

// The GET that carries a secret (an API key in `extra`) to the one host of `url`: https only, no
// redirect followed (a redirect is its status), no proxy, the system's CA store. `caFile` is for
// tests that stand in for the host with their own CA.
Result<Reply> fetchWithSecret(const std::string& url, const Headers& extra,
                              const std::string& caFile = {});

// The same GET for bytes as they come (an image, say): at most `limit` of them, and all of it
// within `timeoutSeconds`. Turning `abandon` true (from any thread) ends it at once.
Result<Reply> fetchBytes(const std::string& url, size_t limit, long timeoutSeconds,
                         const std::atomic<bool>* abandon = nullptr);

// "fetch_calendar": the calendar text, or the error text for the user.
Result<std::string> fetchCalendar(std::string_view url);

// Ends every transfer under way and refuses new ones, for the end of the process.
void cancelTransfers();

// The link "open_url" accepts, or the error text.
Status checkOpenUrl(std::string_view url);

// The declared charset of a Content-Type value, lower case; empty when none.
std::string charsetOf(std::string_view contentType);

}  // namespace vorlin::net
