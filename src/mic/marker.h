#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mic/sound_system.h"

namespace vorlin::mic {

struct SavedDevice {
  std::string id;
  bool wasMuted = false;
  bool operator==(const SavedDevice&) const = default;
};

// The crash marker: which microphones this process muted and how they were before.
struct Marker {
  uint32_t pid = 0;
  std::vector<SavedDevice> devices;
  bool operator==(const Marker&) const = default;
};

// Compact JSON, keys in the order pid, devices; id, wasMuted.
std::string markerText(const Marker& m);

// Both keys of every record are required and none may repeat; other keys are ignored.
std::optional<Marker> parseMarker(std::string_view text);

std::optional<Marker> readMarker(const std::filesystem::path& path);

// Puts every saved microphone back and deletes the marker. False, leaving the file, when there
// is no readable marker or the sound server cannot be reached (so that someone can retry).
bool restoreFromMarker(const std::filesystem::path& path, SoundSystem& sound);

}  // namespace vorlin::mic
