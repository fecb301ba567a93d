#include "ai/spend.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace vorlin::ai {
namespace {

constexpr size_t kKeyLimit = 400;
constexpr int kOpenAiPages = 4;

std::optional<Json> parseObject(const std::string& body) {
  auto v = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded() || !v.is_object()) return std::nullopt;
  return v;
}

// A number written as text, as the cost report gives its amounts; nothing for anything else.
std::optional<double> numberText(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.empty() || s.size() > 64 || std::isspace(static_cast<unsigned char>(s[0])))
    return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

const Json& member(const Json& v, const char* key) {
  static const Json none;
  if (!v.is_object()) return none;
  auto it = v.find(key);
  return it == v.end() ? none : *it;
}

// A text the provider chose (a page cursor) as one query value: only the unreserved
// characters stay as they are, so it cannot add parameters or change the path.
std::string queryValue(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Result<Json> anthropic(const std::string& key, const std::string& host, const SecretFetch& fetch,
                       const MonthStart& since) {
  auto r = fetch(host + "/v1/organizations/analytics/cost?starting_at=" + since.text,
                 {{"x-api-key", key},
                  {"anthropic-version", "2026-10-21"},
                  {"anthropic-beta", "analytics-usage-cost-2026-08-24"}});
  if (!r) return Error{r.error()};
  if (r->status != 200) return Error{"Anthropic answered " + std::to_string(r->status)};
  auto body = parseObject(r->body);
  if (!body) return Error{"unexpected answer"};
  double cents = 0;
  const Json& data = member(*body, "data");
  if (data.is_array()) {
    for (const auto& item : data)
      if (auto n = numberText(member(member(item, "cost"), "amount"))) cents += *n;
  }
  if (!std::isfinite(cents)) return Error{"unexpected answer"};
  const Json& refreshed = member(*body, "data_refreshed_at");
  Json out;
  out["amountUsd"] = cents / 100;
  out["since"] = since.text;
  out["note"] = "data up to " + (refreshed.is_string() ? refreshed.get<std::string>() : "") +
                " (4-24 h delay)";
  return out;
}

Result<Json> openai(const std::string& key, const std::string& host, const SecretFetch& fetch,
                    const MonthStart& since) {
  const std::string first =
      host + "/v1/organization/costs?start_time=" + std::to_string(since.seconds) + "&limit=31";
  std::string url = first;
  double usd = 0;
  for (int page = 1;; ++page) {
    auto r = fetch(url, {{"Authorization", "Bearer " + key}});
    if (!r) return Error{r.error()};
    if (r->status != 200) return Error{"OpenAI answered " + std::to_string(r->status)};
    auto body = parseObject(r->body);
    if (!body) return Error{"unexpected answer"};
    const Json& data = member(*body, "data");
    if (data.is_array()) {
      for (const auto& bucket : data) {
        const Json& results = member(bucket, "results");
        if (!results.is_array()) continue;
        for (const auto& entry : results) {
          const Json& value = member(member(entry, "amount"), "value");
          if (value.is_number()) usd += value.get<double>();
        }
      }
    }
    const Json& more = member(*body, "has_more");
    const Json& next = member(*body, "next_page");
    if (!(more.is_boolean() && more.get<bool>()) || !next.is_string() || page >= kOpenAiPages)
      break;
    url = first + "&page=" + queryValue(next.get<std::string>());
  }
  if (!std::isfinite(usd)) return Error{"unexpected answer"};
  Json out;
  out["amountUsd"] = usd;
  out["since"] = since.text;
  out["note"] = "daily buckets";
  return out;
}

}  // namespace

bool knownProvider(std::string_view provider) {
  for (auto p : kProviders)
    if (p == provider) return true;
  return false;
}

MonthStart monthStart(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  utc.tm_mday = 1;
  utc.tm_hour = utc.tm_min = utc.tm_sec = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-01T00:00:00Z", utc.tm_year + 1900, utc.tm_mon + 1);
  return {text, static_cast<int64_t>(timegm(&utc))};
}

Result<Json> spendReport(std::string_view provider, const std::string& key, const Endpoints& at,
                         const SecretFetch& fetch, std::chrono::system_clock::time_point now) {
  const MonthStart since = monthStart(now);
  if (provider == "anthropic") return anthropic(key, at.anthropic, fetch, since);
  if (provider == "openai") return openai(key, at.openai, fetch, since);
  return Error{"unknown provider"};
}

std::optional<std::string> adminKey(std::string_view provider, std::string_view pasted) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  auto first = pasted.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view key = pasted.substr(first, pasted.find_last_not_of(blanks) - first + 1);
  // The prefixes the providers give their organisation admin keys.
  std::string_view prefix = provider == "anthropic" ? "sk-ant-admin"
                            : provider == "openai"  ? "sk-admin-"
                                                    : "";
  if (prefix.empty() || key.size() > kKeyLimit || key.rfind(prefix, 0) != 0) return std::nullopt;
  // It travels in a request header: a line break or other control character in it would make
  // more headers of it.
  for (unsigned char c : key)
    if (c <= 0x20 || c >= 0x7f) return std::nullopt;
  return std::string(key);
}

}  // namespace vorlin::ai
