/*
 * Turns the record of muted microphones into JSON and back, and uses it to restore their earlier
 * state. restoreFromMarker() reads the file through readMarker() and parseMarker(), sets each
 * listed device and then deletes the file. Parsing is all or nothing: one malformed device refuses
 * the whole marker, so no microphone is touched.
 */
#include "mic/marker.h"

#include <set>

#include "base/files.h"
#include "base/json.h"

namespace vorlin::mic {

std::string markerText(const Marker& m) {
  Json devices = Json::array();
  for (const auto& d : m.devices) devices.push_back(Json{{"id", d.id}, {"wasMuted", d.wasMuted}});
  // Invalid UTF-8 in a device id is replaced; the default handler would throw.
  return Json{{"pid", m.pid}, {"devices", devices}}.dump(-1, ' ', false,
                                                         Json::error_handler_t::replace);
}

std::optional<Marker> parseMarker(std::string_view text) {
  // The JSON reader keeps the last of repeated keys; a marker with one is refused instead.
  std::vector<std::set<std::string>> keys;
  bool repeated = false;
  Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) keys.emplace_back();
    if (event == Json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    if (event == Json::parse_event_t::key && !keys.empty() &&
        !keys.back().insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    // True keeps every value; the callback only watches.
    return true;
  };
  if (tooDeep(text)) return std::nullopt;
  Json j = Json::parse(text, watch, /*allow_exceptions=*/false);
  if (j.is_discarded() || repeated || !j.is_object()) return std::nullopt;
  auto pid = j.find("pid");
  auto devices = j.find("devices");
  if (pid == j.end() || devices == j.end() || !devices->is_array()) return std::nullopt;
  // Refuses -1 and 1.0 by type, and checks the range before narrowing, since 4294967296 would
  // become 0.
  if (!pid->is_number_unsigned() || pid->get<uint64_t>() > UINT32_MAX) return std::nullopt;
  Marker m{pid->get<uint32_t>(), {}};
  for (const Json& d : *devices) {
    if (!d.is_object()) return std::nullopt;
    auto id = d.find("id");
    auto was = d.find("wasMuted");
    if (id == d.end() || was == d.end() || !id->is_string() || !was->is_boolean())
      return std::nullopt;
    m.devices.push_back({id->get<std::string>(), was->get<bool>()});
  }
  return m;
}

std::optional<Marker> readMarker(const std::filesystem::path& path) {
  auto text = readWholeFile(path, 4 * 1024 * 1024);
  return text ? parseMarker(*text) : std::nullopt;
}

bool restoreFromMarker(const std::filesystem::path& path, SoundSystem& sound) {
  auto marker = readMarker(path);
  if (!marker) return false;
  // Without the server nothing can be put back: the marker stays for the next try.
  if (!sound.reachable()) return false;
  for (const SavedDevice& d : marker->devices) sound.setMuted(d.id, d.wasMuted);  // gone: skipped
  // With an error code a failed delete does not throw, and the result is still true.
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return true;
}

}  // namespace vorlin::mic
