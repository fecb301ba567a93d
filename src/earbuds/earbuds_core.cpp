/*
 * Turns raw earbud broadcasts and the system's device list into the JSON status record. An
 * advertisement goes through offer(), which filters by signal strength, decodes it and decides
 * whether it replaces the one kept; fresh() hands that out until it is too old. statusOf() picks
 * out the connected audio devices and the reported batteries, and statusRecord() merges them with
 * the broadcast. StatusStore holds the latest record and passes on changes. Snapshot and store
 * each guard their state with their own mutex.
 */
#include "earbuds/earbuds_core.h"

#include <algorithm>
#include <cctype>

namespace vorlin::earbuds {
namespace {

constexpr auto kHoldStronger = std::chrono::seconds(8);
constexpr auto kFreshFor = std::chrono::seconds(20);
constexpr int kWeakerBy = 3;

std::optional<int> level(uint8_t nibble) {
  if (nibble > 10) return std::nullopt;  // 11 to 15: not reported
  return nibble * 10;
}

std::string lower(std::string s) {
  // Takes unsigned char because std::tolower is undefined for negative values, which bytes of
  // UTF-8 names can be.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

Json orNull(const std::optional<int>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

std::optional<BudLevels> decodeAdvertisement(std::span<const uint8_t> p) {
  // The length check also keeps the reads of bytes 5 to 7 in range.
  if (p.size() <= 8 || p[0] != 0x07) return std::nullopt;
  // Bit 0x20 of byte 5 says which bud the nibbles of byte 6 describe.
  const bool swapped = p[5] & 0x20;
  const uint8_t high = p[6] >> 4;
  const uint8_t low = p[6] & 0x0f;
  BudLevels b;
  // Example: byte 6 is 0x5A, so high is 5 and low is 10. Unswapped, left is 50 and right 100;
  // swapped, the other way round.
  b.left = level(swapped ? low : high);
  b.right = level(swapped ? high : low);
  b.caseLevel = level(p[7] & 0x0f);
  // The charging bits trade places with the same flag as the levels.
  b.chargingLeft = p[7] & (swapped ? 0x10 : 0x20);
  b.chargingRight = p[7] & (swapped ? 0x20 : 0x10);
  b.chargingCase = p[7] & 0x40;
  return b;
}

bool BroadcastSnapshot::offer(std::span<const uint8_t> payload, int rssi, Clock::time_point now) {
  if (rssi < kWeakestDbm || payload.size() < 9 || payload.size() > 64) return false;
  auto levels = decodeAdvertisement(payload);
  if (!levels) return false;
  std::lock_guard lock(mutex_);
  // With -50 dBm kept, -53 still replaces it within the 8 s, while -54 is refused. A refused offer
  // leaves at_ alone, so it does not prolong the hold.
  if (at_ && now - *at_ <= kHoldStronger && rssi < rssi_ - kWeakerBy) return false;
  at_ = now;
  rssi_ = rssi;
  levels_ = *levels;
  return true;
}

std::optional<BudLevels> BroadcastSnapshot::fresh(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  // At exactly 20 s the broadcast is gone, which matches the moment shownUntil() returns: a
  // rebuild at that time no longer shows it.
  if (!at_ || now - *at_ >= kFreshFor) return std::nullopt;
  return levels_;
}

std::optional<Clock::time_point> BroadcastSnapshot::shownUntil(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  if (!at_ || now - *at_ >= kFreshFor) return std::nullopt;
  return *at_ + kFreshFor;
}

Json statusRecord(bool radio, const std::vector<ConnectedDevice>& connected,
                  const std::vector<BatteryEntry>& batteries,
                  const std::optional<BudLevels>& broadcast) {
  Json devices = Json::array();
  bool placed = false;
  for (size_t i = 0; i < connected.size(); ++i) {
    const std::string name = lower(connected[i].name);
    std::optional<int> battery;
    for (const auto& b : batteries) {
      if (lower(b.name).find(name) != std::string::npos) {
        battery = std::clamp(b.percent, 0, 100);
        break;
      }
    }
    // Given out once: after the first device that can have sent it, placed keeps the rest on
    // system data.
    const BudLevels* bc =
        !placed && broadcast && connected[i].broadcastsLevels ? &*broadcast : nullptr;
    placed = placed || bc != nullptr;
    Json d;
    d["name"] = connected[i].name;
    d["level"] = orNull(battery);
    d["left"] = bc ? orNull(bc->left) : Json(nullptr);
    d["right"] = bc ? orNull(bc->right) : Json(nullptr);
    d["case"] = bc ? orNull(bc->caseLevel) : Json(nullptr);
    d["chargingLeft"] = bc && bc->chargingLeft;
    d["chargingRight"] = bc && bc->chargingRight;
    d["chargingCase"] = bc && bc->chargingCase;
    d["source"] = bc ? "broadcast" : "system";
    devices.push_back(std::move(d));
  }
  Json status;
  status["radio"] = radio;
  status["devices"] = std::move(devices);
  return status;
}

bool isAudioDevice(const SystemDevice& d) {
  constexpr uint32_t kAudioVideo = 0x04;
  // A class other than 0 decides alone, without a look at the services. Example: 0x240404 shifted
  // by 8 is 0x2404, whose low five bits are 0x04, so it is audio.
  if (d.deviceClass && *d.deviceClass != 0) return ((*d.deviceClass >> 8) & 0x1f) == kAudioVideo;
  // The roles of the device itself: a phone's audio gateway roles do not count.
  static constexpr std::string_view kAudio[] = {
      "00001108-0000-1000-8000-00805f9b34fb",  // headset
      "00001131-0000-1000-8000-00805f9b34fb",  // headset, its headset role
      "0000110b-0000-1000-8000-00805f9b34fb",  // audio sink
      "0000111e-0000-1000-8000-00805f9b34fb",  // hands-free unit
      "0000184e-0000-1000-8000-00805f9b34fb",  // LE Audio stream control
      "00001850-0000-1000-8000-00805f9b34fb",  // LE Audio capabilities
  };
  for (const auto& u : d.uuids) {
    const std::string id = lower(u);
    for (auto a : kAudio)
      if (id == a) return true;
  }
  return false;
}

bool broadcastsLevels(const SystemDevice& d) {
  const std::string m = lower(d.modalias);
  // rfind from position 0 tests for a prefix. The closing "p" ends the maker's number, so a longer
  // one does not match.
  return m.rfind("bluetooth:v004cp", 0) == 0 || m.rfind("usb:v05acp", 0) == 0;
}

Json statusOf(bool radio, const std::vector<SystemDevice>& devices,
              const std::optional<BudLevels>& broadcast) {
  std::vector<ConnectedDevice> connected;
  std::vector<BatteryEntry> batteries;
  for (const auto& d : devices) {
    if (d.connected && isAudioDevice(d)) connected.push_back({d.name, broadcastsLevels(d)});
    if (d.battery) batteries.push_back({d.name, *d.battery});
  }
  return statusRecord(radio, connected, batteries, broadcast);
}

// Starts as radio off with no devices, so publishing that same status first emits nothing.
StatusStore::StatusStore(std::function<void(const Json&)> emit)
    : emit_(std::move(emit)), status_(statusRecord(false, {}, {}, std::nullopt)) {}

void StatusStore::publish(Json status) {
  {
    std::lock_guard lock(mutex_);
    if (status == status_) return;
    status_ = status;
  }
  // Called after the lock is released, so that emit_ may call status() without a deadlock.
  if (emit_) emit_(status);
}

Json StatusStore::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

}  // namespace vorlin::earbuds
