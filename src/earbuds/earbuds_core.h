#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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
  // When the broadcast shown at `now` stops being shown; nothing when none is.
  std::optional<Clock::time_point> shownUntil(Clock::time_point now) const;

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

// A connected audio device as the status lists it.
struct ConnectedDevice {
  std::string name;
  bool broadcastsLevels = false;  // a maker's buds whose broadcasts are read (see below)
};

// The earbuds status record: the connected audio devices in order, each with the first battery
// entry whose name contains its name (case aside). The broadcast goes to the first device that
// can have sent it, and to none when no such device is connected: never to another maker's.
Json statusRecord(bool radio, const std::vector<ConnectedDevice>& connected,
                  const std::vector<BatteryEntry>& batteries,
                  const std::optional<BudLevels>& broadcast);

// A Bluetooth device as the system describes it.
struct SystemDevice {
  std::string name;
  bool connected = false;
  std::optional<uint32_t> deviceClass;  // the class of device, when the device gave one
  std::vector<std::string> uuids;       // its services
  std::optional<int> battery;           // the level the system reports, in percent
  std::string modalias;                 // its maker and model ("bluetooth:v004Cp2014d0100")
};

// Whether the device is one whose broadcasts the discovery reads: Apple's and Beats' buds (the
// maker 0x004C on Bluetooth, 0x05AC on USB, in its modalias).
bool broadcastsLevels(const SystemDevice& d);

// Headphones, headsets, speakers: the Audio/Video major class, or without a class an audio
// service (a headset or hands-free unit, an audio sink, LE Audio).
bool isAudioDevice(const SystemDevice& d);

// The status of these devices (in their order): the connected audio ones, with the levels the
// system reports for any of them.
Json statusOf(bool radio, const std::vector<SystemDevice>& devices,
              const std::optional<BudLevels>& broadcast);

// The last status, read by any thread; a different one is passed on.
class StatusStore {
 public:
  explicit StatusStore(std::function<void(const Json&)> emit);
  void publish(Json status);
  Json status() const;

 private:
  const std::function<void(const Json&)> emit_;
  mutable std::mutex mutex_;
  Json status_;
};

}  // namespace vorlin::earbuds
