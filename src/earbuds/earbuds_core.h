#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace vorlin::earbuds {

using Clock = std::chrono::steady_clock;

// What a pair of buds broadcasts about itself: the levels in tens of percent (absent when not
// reported) and what is charging.
struct BudLevels {
  std::optional<int> left;
  std::optional<int> right;
  std::optional<int> caseLevel;
  bool chargingLeft = false;
  bool chargingRight = false;
  bool chargingCase = false;
  bool operator==(const BudLevels&) const = default;
};

// The manufacturer data of company 0x004C as the buds advertise it (the payload after the
// company identifier). Nothing for a payload of another kind or too short to hold the levels.
std::optional<BudLevels> decodeAdvertisement(std::span<const uint8_t> payload);

// Advertisements weaker than this are someone else's buds across the room.
inline constexpr int kWeakestDbm = -65;

// The freshest broadcast worth showing. Among buds broadcasting at once the stronger one (the
// user's own, nearest) keeps its place for 8 s; a broadcast older than 20 s is no longer shown.
// Safe to use from several threads.
class BroadcastSnapshot {
 public:
  // Takes one advertisement; answers whether it is now the one kept.
  bool offer(std::span<const uint8_t> payload, int rssiDbm, Clock::time_point now);
  std::optional<BudLevels> fresh(Clock::time_point now) const;

 private:
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> at_;
  int rssi_ = 0;
  BudLevels levels_;
};

// A battery level the system reports, under the name it gives the device.
struct BatteryEntry {
  std::string name;
  int percent;
};

// The earbuds status record: the connected audio devices in order, each with the first battery
// entry whose name contains its name (case aside), the first one with the broadcast if any.
Json statusRecord(bool radio, const std::vector<std::string>& connected,
                  const std::vector<BatteryEntry>& batteries,
                  const std::optional<BudLevels>& broadcast);

}  // namespace vorlin::earbuds
