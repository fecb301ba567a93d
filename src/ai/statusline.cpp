#include "ai/statusline.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/files.h"
#include "base/folders.h"
#include "base/json.h"

namespace vorlin::ai {
namespace {

using nlohmann::json;

const json* member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

json finiteOrNull(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

std::string percentText(const json& p) {
  double v = p.is_number() ? p.get<double>() : 0.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", v);  // nearest, ties to even
  return buf;
}

std::string readInput(int fd) {
  // Grown as data arrives: the input is usually 2 KB, and touching a whole megabyte up front
  // costs more than the rest of the run.
  std::string in;
  char buf[16384];
  while (in.size() < kStatusInputLimit) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, kStatusInputLimit - in.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
  }
  return in;
}

// How many bytes at `i` spell an invisible character that reorders or breaks the line: the
// bidirectional marks, embeddings, overrides and isolates, the line and paragraph separators, the
// zero-width space and the byte-order mark. 0 for anything else.
size_t invisibleFormatAt(std::string_view t, size_t i) {
  auto at = [&](size_t k) { return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0; };
  unsigned char a = at(0), b = at(1), c = at(2);
  if (a == 0xd8 && b == 0x9c) return 2;               // U+061C, the Arabic letter mark
  if (a == 0xef && b == 0xbb && c == 0xbf) return 3;  // U+FEFF
  if (a != 0xe2) return 0;
  if (b == 0x80 && (c == 0x8b || c == 0x8e || c == 0x8f || (c >= 0xa8 && c <= 0xae))) {
    return 3;  // U+200B, U+200E, U+200F, U+2028 to U+202E
  }
  if (b == 0x81 && c >= 0xa6 && c <= 0xa9) return 3;  // U+2066 to U+2069
  return 0;
}

// The model's name as the terminal will show it: control characters (a line break would make a
// second line, an escape sequence would reach the terminal) and the invisible ones that reorder
// or break the line become spaces.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out += ' ';
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += ' ';  // C1 controls, U+0080 to U+009F
      ++i;
    } else if (size_t n = invisibleFormatAt(text, i); n > 0) {
      out += ' ';
      i += n - 1;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

json normaliseLimit(const json& limit) {
  const json* used = member(limit, "used_percentage");
  if (used == nullptr || !used->is_number()) return nullptr;
  json out = json::object();
  out["usedPercentage"] = finiteOrNull(used->get<double>());
  const json* resets = member(limit, "resets_at");
  out["resetsAt"] = finiteOrNull(resets && resets->is_number() ? resets->get<double>() : 0.0);
  for (auto [from, to] : {std::pair{"used_usd", "usedUsd"}, std::pair{"limit_usd", "limitUsd"},
                          std::pair{"period", "period"}}) {
    if (const json* v = member(limit, from)) out[to] = *v;
  }
  return out;
}

std::string timeUntilReset(const json& resetsAt, int64_t nowSec) {
  double at = resetsAt.is_number() ? resetsAt.get<double>() : 0.0;
  double left = std::floor(std::max(0.0, at - static_cast<double>(nowSec)));
  // A reset absurdly far away still prints a number rather than overflowing.
  int64_t s = left < 9.2e18 ? static_cast<int64_t>(left) : INT64_MAX;
  if (s < 3600) return std::to_string(s / 60) + "m";
  if (s < 86400) return std::to_string(s / 3600) + "h " + std::to_string(s % 3600 / 60) + "m";
  return std::to_string(s / 86400) + "d " + std::to_string(s % 86400 / 3600) + "h";
}

StatusLine buildStatusLine(std::string_view input, int64_t nowSec) {
  json in = tooDeep(input) ? json(json::value_t::discarded)
                           : json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (in.is_discarded()) in = nullptr;

  const json none;
  const json* rates = member(in, "rate_limits");
  auto limitOf = [&](const char* key) {
    const json* l = rates ? member(*rates, key) : nullptr;
    return normaliseLimit(l ? *l : none);
  };
  json fiveHour = limitOf("five_hour");
  json sevenDay = limitOf("seven_day");
  json spend = limitOf("spend_limit");

  std::string model;
  if (const json* m = member(in, "model")) {
    if (const json* name = member(*m, "display_name"); name && name->is_string()) {
      model = name->get<std::string>();
    }
  }

  StatusLine out;
  if (!fiveHour.is_null() || !sevenDay.is_null() || !spend.is_null()) {
    out.limits = json{{"updatedAt", nowSec * 1000},
                      {"model", model},
                      {"fiveHour", fiveHour},
                      {"sevenDay", sevenDay},
                      {"spendLimit", spend}};
  }

  std::string line;
  auto add = [&](const std::string& part) {
    if (!line.empty()) line += " \xC2\xB7 ";
    line += part;
  };
  if (!model.empty()) add(printable(model));
  if (!fiveHour.is_null()) {
    add("5h " + percentText(fiveHour["usedPercentage"]) + "% (resets " +
        timeUntilReset(fiveHour["resetsAt"], nowSec) + ")");
  }
  if (!sevenDay.is_null()) add("week " + percentText(sevenDay["usedPercentage"]) + "%");
  if (!spend.is_null()) add("spend " + percentText(spend["usedPercentage"]) + "%");
  out.line = line.empty() ? "Vorlin" : line;
  return out;
}

namespace {

// Claude Code redraws the line every few seconds with the same limits: the stored record stands
// while only its time would change and it is recent enough for the page's "N m ago" (whole
// minutes), which saves a folder, a temporary file and a rename on almost every redraw.
bool alreadyStored(const std::filesystem::path& file, const json& limits, int64_t nowSec) {
  constexpr int64_t kFreshMs = 20'000;
  auto text = readWholeFile(file, 64 * 1024);
  if (!text) return false;
  json stored = json::parse(*text, nullptr, false);
  if (!stored.is_object() || !stored["updatedAt"].is_number_integer()) return false;
  int64_t age = nowSec * 1000 - stored["updatedAt"].get<int64_t>();
  if (age < 0 || age >= kFreshMs) return false;
  json a = stored, b = limits;
  a.erase("updatedAt");
  b.erase("updatedAt");
  return a == b;
}

}  // namespace

std::string runStatusLine(std::string_view input,
                          const std::optional<std::filesystem::path>& folder, int64_t nowSec) {
  StatusLine s = buildStatusLine(input, nowSec);
  if (s.limits && folder && !alreadyStored(*folder / "claude-limits.json", *s.limits, nowSec)) {
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    // A failed write only costs this redraw, and the line printed is what Claude Code waits for.
    (void)writeFileAtomically(*folder / "claude-limits.json",
                              s.limits->dump(-1, ' ', false, json::error_handler_t::replace),
                              Durability::Fast);
  }
  return s.line;
}

int statusLineMain() {
  std::string input = readInput(STDIN_FILENO);
  std::string line = runStatusLine(input, dataFolder(), static_cast<int64_t>(std::time(nullptr)));
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

}  // namespace vorlin::ai
