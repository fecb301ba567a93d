#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "net/fetch.h"

namespace vorlin::ai {

// The two providers whose spend the AI page shows.
inline constexpr std::string_view kProviders[] = {"anthropic", "openai"};
bool knownProvider(std::string_view provider);

// Where each provider's reports are asked for: their public API hosts.
struct Endpoints {
  std::string anthropic = "https://api.anthropic.com";
  std::string openai = "https://api.openai.com";
};

// The key's request: a URL of the provider's host and its headers, answered with any status.
using SecretFetch = std::function<Result<net::Reply>(const std::string&, const net::Headers&)>;

// The first instant of the current month in UTC: as "2026-05-01T00:00:00Z" and in seconds.
struct MonthStart {
  std::string text;
  int64_t seconds = 0;
};
MonthStart monthStart(std::chrono::system_clock::time_point now);

// The spend record of the month so far from the provider's cost report ("ai_spend"), or the
// error text for the provider's card.
Result<Json> spendReport(std::string_view provider, const std::string& key, const Endpoints& at,
                         const SecretFetch& fetch, std::chrono::system_clock::time_point now);

// The key as it is kept: trimmed. Nothing when it does not have the form of an organisation
// admin key of the provider (or the provider is not one of the two).
std::optional<std::string> adminKey(std::string_view provider, std::string_view pasted);

}  // namespace vorlin::ai
