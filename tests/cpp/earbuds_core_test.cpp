// What buds broadcast, which broadcast is shown, and the status record.
#include "earbuds/earbuds_core.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlin::earbuds {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Adds 16 zero bytes, so a head of 9 becomes a payload of 25. The case about too few bytes does
// without it, since there the length is what is tested.
Bytes frame(Bytes head) {
  head.resize(head.size() + 16, 0);
  return head;
}

// The expected levels read left, right, case, then charging in the same order. The second and
// third payloads differ only in their sixth byte, 0x00 against 0x20: with 0x83 next, the first
// gives left 80 and right 30, the second left 30 and right 80, and the charging flag changes sides
// too. A nibble of 10 is 100 %; those above it count as not reported.
TEST(EarbudsDecode, TheBudsLevelsAndCharging) {
  const std::optional<int> none;
  struct Case {
    const char* what;
    Bytes payload;
    std::optional<BudLevels> want;
  } cases[] = {
      {"a captured frame: 10 % each, case not reported, nothing charging",
       frame({0x07, 0x19, 0x01, 0x13, 0x20, 0x0b, 0x11, 0x8f, 0x01, 0x00, 0x04}),
       BudLevels{10, 10, none, false, false, false}},
      {"left in the high nibble, right charging, case 50 % charging",
       frame({0x07, 0x19, 0x01, 0x13, 0x20, 0x00, 0x83, 0x55, 0x00}),
       BudLevels{80, 30, 50, false, true, true}},
      {"the side bit swaps the nibbles and the charging bits",
       frame({0x07, 0x19, 0x01, 0x13, 0x20, 0x20, 0x83, 0x55, 0x00}),
       BudLevels{30, 80, 50, true, false, true}},
      {"a nibble of 15 is not reported, the others still are",
       frame({0x07, 0x19, 0x01, 0x13, 0x20, 0x00, 0xf6, 0x0a, 0x00}),
       BudLevels{none, 60, 100, false, false, false}},
      {"11 is not a level either", frame({0x07, 0, 0, 0, 0, 0, 0xab, 0x0c, 0}),
       BudLevels{100, none, none, false, false, false}},
      {"another kind of Apple advertisement", frame({0x10, 0x05, 0x01, 0x18, 0, 0, 0x11, 0x8f, 0}),
       std::nullopt},
      {"eight bytes are too few", Bytes{0x07, 0x19, 0x01, 0x13, 0x20, 0x0b, 0x11, 0x8f},
       std::nullopt},
      {"nothing", Bytes{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeAdvertisement(c.payload), c.want) << c.what;
}

// Times are passed in, so the limits are tested to the millisecond without sleeping.
TEST(EarbudsSnapshot, TheStrongerPairKeepsItsPlaceForEightSeconds) {
  BroadcastSnapshot s;
  const auto t0 = Clock::now();
  const Bytes mine = frame({0x07, 0x19, 0x01, 0x13, 0x20, 0x00, 0x99, 0x0f, 0});    // 90 %
  const Bytes theirs = frame({0x07, 0x19, 0x01, 0x13, 0x20, 0x00, 0x22, 0x0f, 0});  // 20 %
  EXPECT_FALSE(s.fresh(t0));
  EXPECT_FALSE(s.offer(mine, -66, t0));  // too weak: across the room
  EXPECT_TRUE(s.offer(mine, -50, t0));
  // -54 is 4 dB below the -50 kept a second earlier, so the offer is refused and the old levels
  // stay.
  EXPECT_FALSE(s.offer(theirs, -54, t0 + 1s));  // more than 3 dB weaker, within 8 s
  EXPECT_EQ(s.fresh(t0 + 1s)->left, 90);
  // -53 is exactly 3 dB below -50, and that still counts as close enough.
  EXPECT_TRUE(s.offer(theirs, -53, t0 + 2s));  // within 3 dB: the newer one
  EXPECT_EQ(s.fresh(t0 + 2s)->left, 20);
  // Stronger than the one kept, so it takes over at once, and the 8 s now run from t0 + 3 s.
  EXPECT_TRUE(s.offer(mine, -50, t0 + 3s));
  // 8.001 s after the last kept broadcast, a signal 10 dB weaker is accepted.
  EXPECT_TRUE(s.offer(theirs, -60, t0 + 11s + 1ms));  // the stronger one was not heard for 8 s
  EXPECT_EQ(s.fresh(t0 + 12s)->left, 20);
  // Twenty seconds without a broadcast: none is shown.
  EXPECT_TRUE(s.fresh(t0 + 31s));
  // The last one was kept at t0 + 11.001 s: it is 19.999 s old at t0 + 31 s and exactly 20 s old
  // here, which is too old.
  EXPECT_FALSE(s.fresh(t0 + 31s + 1ms));
  // Payloads over 64 bytes are not buds.
  Bytes big = mine;
  big.resize(65, 0);
  // Strong, and with nothing fresh to compete against, so only its 65 bytes can be the reason for
  // the refusal.
  EXPECT_FALSE(s.offer(big, -40, t0 + 40s));
}

TEST(EarbudsStatus, DevicesWithTheirLevelsAndTheBroadcastOnTheBudsThatSentIt) {
  BudLevels buds{70, 60, 40, true, false, false};
  // Battery entries are matched to devices by name, ignoring case and accepting a suffix such as "
  // Hands-Free". The level of 140 comes out as 100. The flag beside a device's name is what lets
  // it take the broadcast.
  Json got =
      statusRecord(true, {{"Jane's Buds", true}, {"Desk Speaker"}},
                   {{"Keyboard", 80}, {"JANE'S BUDS Hands-Free", 140}, {"desk speaker", 30}}, buds);
  // Comparing the text fixes the order of the keys as well as their values.
  EXPECT_EQ(
      got.dump(),
      R"({"radio":true,"devices":[)"
      R"({"name":"Jane's Buds","level":100,"left":70,"right":60,"case":40,)"
      R"("chargingLeft":true,"chargingRight":false,"chargingCase":false,"source":"broadcast"},)"
      R"({"name":"Desk Speaker","level":30,"left":null,"right":null,"case":null,)"
      R"("chargingLeft":false,"chargingRight":false,"chargingCase":false,"source":"system"}]})");
  // Without a broadcast, or a battery entry, the values are null and the flags false.
  Json plain = statusRecord(false, {{"Headset"}}, {}, std::nullopt);
  EXPECT_EQ(plain["devices"][0]["level"], nullptr);
  EXPECT_EQ(plain["devices"][0]["source"], "system");
  // Another maker's headset, first or alone, never takes a broadcast: a neighbour's buds sent it.
  Json other = statusRecord(true, {{"Headset"}, {"Jane's Buds", true}}, {}, buds);
  EXPECT_EQ(other["devices"][0]["source"], "system");
  EXPECT_EQ(other["devices"][0]["left"], nullptr);
  // The broadcast skips the first device and lands on the one that carries the flag.
  EXPECT_EQ(other["devices"][1]["left"], 70);
  EXPECT_EQ(statusRecord(true, {{"Headset"}}, {}, buds)["devices"][0]["source"], "system");
  EXPECT_EQ(statusRecord(false, {}, {}, buds).dump(), R"({"radio":false,"devices":[]})");
}

// The class of device decides when there is one: "Class says no" is left out despite its audio
// sink UUID. Only with a class of 0 do the UUIDs count, and their hex digits may be in upper case,
// as in `sink`.
TEST(EarbudsStatus, OnlyConnectedAudioDevicesAreListed) {
  const std::string sink = "0000110B-0000-1000-8000-00805F9B34FB";
  const std::string gateway = "0000111f-0000-1000-8000-00805f9b34fb";  // a phone's role
  std::vector<SystemDevice> devices = {
      {"Mouse", true, 0x002580, {}, 55},               // peripheral
      {"Headset", true, 0x240404, {}, 87},             // audio/video, wearable headset
      {"Old Buds", true, 0, {sink}, std::nullopt},     // no class: an audio sink
      {"Phone", true, 0, {gateway}, std::nullopt},     // no class, no audio role of its own
      {"Speaker", false, 0x240414, {}, std::nullopt},  // not connected
      {"Class says no", true, 0x000104, {sink}, std::nullopt},
  };
  Json got = statusOf(true, devices, std::nullopt);
  std::vector<std::string> names;
  for (const auto& d : got["devices"]) names.push_back(d["name"]);
  // The devices that remain keep the order they were given in.
  EXPECT_EQ(names, (std::vector<std::string>{"Headset", "Old Buds"}));
  EXPECT_EQ(got["devices"][0]["level"], 87);
  EXPECT_EQ(got["devices"][1]["level"], nullptr);
}

// The vendor number counts only together with its prefix: 004C is accepted after "bluetooth:" but
// not after "usb:", where 05AC is. Hex digits match in either case, and an empty modalias takes no
// broadcasts.
TEST(EarbudsStatus, OnlyApplesBudsTakeTheirBroadcasts) {
  struct Case {
    const char* modalias;
    bool takes;
  } cases[] = {{"bluetooth:v004Cp2014d0100", true}, {"usb:v05ACp0265d0100", true},
               {"bluetooth:v004cp200Ed0001", true}, {"bluetooth:v0075p0100d0001", false},
               {"usb:v004Cp0001d0001", false},      {"", false}};
  for (const Case& c : cases) {
    // Name, connection and class stay the same throughout, so only the modalias can change the
    // answer.
    SystemDevice d{"Buds", true, 0x240404, {}, std::nullopt, c.modalias};
    EXPECT_EQ(broadcastsLevels(d), c.takes) << c.modalias;
  }
}

// Four records are published and two are passed on: the first equals the starting status and the
// third repeats the second.
TEST(EarbudsStatus, TheStoreStartsEmptyAndPassesOnOnlyChanges) {
  std::vector<Json> sent;
  StatusStore store([&](const Json& s) { sent.push_back(s); });
  EXPECT_EQ(store.status().dump(), R"({"radio":false,"devices":[]})");
  store.publish(statusRecord(false, {}, {}, std::nullopt));
  EXPECT_TRUE(sent.empty());
  store.publish(statusRecord(true, {}, {}, std::nullopt));
  store.publish(statusRecord(true, {}, {}, std::nullopt));
  store.publish(statusRecord(true, {{"Buds"}}, {}, std::nullopt));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], store.status());
}

TEST(EarbudsSnapshot, ShownUntilTwentySecondsAfterTheLastOneKept) {
  BroadcastSnapshot s;
  const auto t0 = Clock::now();
  EXPECT_FALSE(s.shownUntil(t0));
  s.offer(frame({0x07, 0x19, 0x01, 0x13, 0x20, 0x00, 0x99, 0x0f, 0}), -40, t0);
  // The deadline counts from when the broadcast was kept, not from when it is asked for: at t0 + 5
  // s it is still t0 + 20 s.
  EXPECT_EQ(s.shownUntil(t0 + 5s), t0 + 20s);
  // At the deadline itself there is already nothing to show.
  EXPECT_FALSE(s.shownUntil(t0 + 20s));
}

}  // namespace
}  // namespace vorlin::earbuds
