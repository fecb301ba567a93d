// The earbuds worker against python3-dbusmock's BlueZ on the stand-in system bus of
// scripts/test-env.sh: adapters, devices, batteries and advertisements set by the test.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "base/glib_handles.h"
#include "bus_wait.h"
#include "earbuds/linux/bluez_worker.h"
#include "process.h"

namespace vorlin::earbuds {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Process;

GDBusConnection* systemBus() {
  static GDBusConnection* b = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  return b;
}

bool bluezRuns() { return testing::nameHasOwner(G_BUS_TYPE_SYSTEM, "org.bluez"); }

GVariant* parse(const std::string& text, const char* type = nullptr) {
  GErrorSlot err;
  GVariant* v = g_variant_parse(type ? G_VARIANT_TYPE(type) : nullptr, text.c_str(), nullptr,
                                nullptr, err.out());
  EXPECT_NE(v, nullptr) << text << ": " << err.message();
  return v;
}

// BlueZ as python3-dbusmock's template plays it.
class MockBluez {
 public:
  MockBluez()
      : process_({"/bin/sh", "-c",
                  "exec /usr/bin/python3 -m dbusmock --system --template bluez5 >/dev/null 2>&1"},
                 {}) {
    EXPECT_TRUE(eventually(bluezRuns)) << "the BlueZ stand-in did not start";
  }
  ~MockBluez() { quit(); }

  void quit() {
    if (done_) return;
    done_ = true;
    ::kill(process_.pid(), SIGTERM);
    process_.finish();
    EXPECT_TRUE(eventually([] { return !bluezRuns(); }));
  }

  static std::string device(const std::string& address) {
    std::string path = "/org/bluez/hci0/dev_" + address;
    for (char& c : path)
      if (c == ':') c = '_';
    return path;
  }

  void addAdapter() { mock("/", "org.bluez.Mock", "AddAdapter", "('hci0', 'Desk')"); }
  void removeAdapter() { mock("/", "org.bluez.Mock", "RemoveAdapter", "('hci0',)"); }
  // A device seen by the adapter, with its class of device.
  std::string addDevice(const std::string& address, const std::string& name, uint32_t cls) {
    mock("/", "org.bluez.Mock", "AddDevice", "('hci0', '" + address + "', \"" + name + "\")");
    update(device(address), "org.bluez.Device1", "{'Class': <uint32 " + std::to_string(cls) + ">}");
    return device(address);
  }
  // Apple's buds (their maker in the modalias), connected: the ones whose broadcasts are read.
  std::string addConnectedBuds(const std::string& address, const std::string& name) {
    const std::string path = addDevice(address, name, 0x240418);
    update(path, "org.bluez.Device1", "{'Modalias': <'bluetooth:v004Cp2014d0100'>}");
    connect(address, true);
    return path;
  }
  void connect(const std::string& address, bool on) {
    mock("/", "org.bluez.Mock", on ? "ConnectDevice" : "DisconnectDevice",
         "('hci0', '" + address + "')");
  }
  // A battery appears on a device, announced as BlueZ does.
  void addBattery(const std::string& path, int percent) {
    const std::string props = "{'Percentage': <byte " + std::to_string(percent) + ">}";
    mock(path, "org.freedesktop.DBus.Mock", "AddProperties",
         "('org.bluez.Battery1', " + props + ")");
    mock("/", "org.freedesktop.DBus.Mock", "EmitSignal",
         "('org.freedesktop.DBus.ObjectManager', 'InterfacesAdded', 'oa{sa{sv}}', [<objectpath '" +
             path + "'>, <{'org.bluez.Battery1': " + props + "}>])");
  }
  void update(const std::string& path, const std::string& iface, const std::string& props) {
    mock(path, "org.freedesktop.DBus.Mock", "UpdateProperties", "('" + iface + "', " + props + ")");
  }
  // One advertisement: the manufacturer data of company 0x004C and the strength it came with, as
  // BlueZ signals them (dbusmock cannot update a dictionary property itself).
  void advertise(const std::string& path, const std::string& bytes, int rssi) {
    mock(path, "org.freedesktop.DBus.Mock", "EmitSignal",
         "('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as', "
         "[<'org.bluez.Device1'>, <{'ManufacturerData': <{uint16 76: <[byte " +
             bytes + "]>}>, 'RSSI': <int16 " + std::to_string(rssi) + ">}>, <@as []>])");
  }
  VariantPtr adapterProperty(const char* name) {
    VariantPtr r(call("/org/bluez/hci0", "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.bluez.Adapter1", name)));
    if (!r) return nullptr;
    VariantPtr v(g_variant_get_child_value(r.get(), 0));
    return VariantPtr(g_variant_get_variant(v.get()));
  }
  // How often the adapter was asked `method` since the last look.
  int calls(const char* method) {
    VariantPtr r(call("/org/bluez/hci0", "org.freedesktop.DBus.Mock", "GetMethodCalls",
                      g_variant_new("(s)", method)));
    mock("/org/bluez/hci0", "org.freedesktop.DBus.Mock", "ClearCalls", "()");
    return r ? static_cast<int>(
                   g_variant_n_children(VariantPtr(g_variant_get_child_value(r.get(), 0)).get()))
             : -1;
  }

 private:
  void mock(const std::string& path, const char* iface, const char* method,
            const std::string& args) {
    // GLib 2.76 and later parse into a full reference, which the call does not consume.
    VariantPtr params(g_variant_take_ref(parse(args)));
    EXPECT_TRUE(call(path, iface, method, params.get())) << method << args;
  }
  VariantPtr call(const std::string& path, const char* iface, const char* method, GVariant* args) {
    GErrorSlot err;
    VariantPtr r(g_dbus_connection_call_sync(systemBus(), "org.bluez", path.c_str(), iface, method,
                                             args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                             err.out()));
    EXPECT_TRUE(r) << method << ": " << err.message();
    return r;
  }

  Process process_;
  bool done_ = false;
};

// A clock the test moves.
class TestClock {
 public:
  Clock::time_point now() {
    std::lock_guard lock(m_);
    return now_;
  }
  void advance(Clock::duration d) {
    std::lock_guard lock(m_);
    now_ += d;
  }

 private:
  std::mutex m_;
  Clock::time_point now_ = Clock::now();
};

std::string names(const Json& status) {
  std::string out;
  for (const auto& d : status["devices"])
    out += (out.empty() ? "" : ", ") + d["name"].get<std::string>();
  return out;
}

class EarbudsTest : public ::testing::Test {
 protected:
  std::unique_ptr<BluezWorker> start() {
    return std::make_unique<BluezWorker>("", BluezHooks{[this](const Json& s) {
                                                          std::lock_guard lock(m_);
                                                          events_.push_back(s);
                                                        },
                                                        [this] { return clock_.now(); }});
  }
  size_t eventCount() {
    std::lock_guard lock(m_);
    return events_.size();
  }

  TestClock clock_;
  std::mutex m_;
  std::vector<Json> events_;
};

TEST_F(EarbudsTest, ConnectedAudioDevicesBatteriesAndTheDiscovery) {
  MockBluez bluez;
  auto worker = start();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(worker->status().dump(), R"({"radio":false,"devices":[]})") << "no adapter yet";
  EXPECT_EQ(eventCount(), 0u) << "nothing changed, nothing sent";

  bluez.addAdapter();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(bluez.calls("StartDiscovery"), 0) << "no buds whose broadcasts it would read";
  EXPECT_EQ(worker->status()["radio"], false);
  // Apple's buds connect: the discovery runs while they are connected.
  bluez.addConnectedBuds("AA:BB:CC:DD:EE:FF", "AirPods");
  ASSERT_TRUE(eventually([&] { return worker->status()["radio"] == true; }));
  // The discovery asked for: low energy, every advertisement.
  VariantPtr filter = bluez.adapterProperty("DiscoveryFilter");
  ASSERT_TRUE(filter);
  CharPtr shown(g_variant_print(filter.get(), FALSE));
  EXPECT_NE(std::string(shown.get()).find("'Transport': <'le'>"), std::string::npos) << shown.get();
  EXPECT_NE(std::string(shown.get()).find("'DuplicateData': <true>"), std::string::npos)
      << shown.get();
  EXPECT_TRUE(g_variant_get_boolean(bluez.adapterProperty("Discovering").get()));

  const auto headset = bluez.addDevice("11:22:33:44:55:66", "Jane's Headset", 0x240404);
  const auto mouse = bluez.addDevice("22:33:44:55:66:77", "Mouse", 0x002580);
  bluez.addBattery(mouse, 55);
  bluez.connect("22:33:44:55:66:77", true);
  bluez.connect("11:22:33:44:55:66", true);
  ASSERT_TRUE(eventually([&] { return names(worker->status()) == "Jane's Headset, AirPods"; }))
      << worker->status().dump();
  bluez.addBattery(headset, 87);
  ASSERT_TRUE(eventually([&] { return worker->status()["devices"][0]["level"] == 87; }));
  EXPECT_EQ(worker->status()["devices"][0]["source"], "system");
  bluez.update(headset, "org.bluez.Battery1", "{'Percentage': <byte 60>}");
  EXPECT_TRUE(eventually([&] { return worker->status()["devices"][0]["level"] == 60; }));
  // A renamed device is listed under the name the user gave it.
  bluez.update(headset, "org.bluez.Device1", "{'Alias': <'Work Headset'>}");
  EXPECT_TRUE(eventually([&] { return names(worker->status()) == "Work Headset, AirPods"; }));

  // Powered off, the discovery is over; powered on, it starts again.
  bluez.calls("StartDiscovery");
  bluez.update("/org/bluez/hci0", "org.bluez.Adapter1", "{'Powered': <false>}");
  EXPECT_TRUE(eventually([&] { return worker->status()["radio"] == false; }));
  EXPECT_EQ(names(worker->status()), "Work Headset, AirPods") << "the connection list stays";
  bluez.update("/org/bluez/hci0", "org.bluez.Adapter1", "{'Powered': <true>}");
  EXPECT_TRUE(eventually([&] { return worker->status()["radio"] == true; }));
  EXPECT_EQ(bluez.calls("StartDiscovery"), 1);

  bluez.connect("11:22:33:44:55:66", false);
  EXPECT_TRUE(eventually([&] { return names(worker->status()) == "AirPods"; }));
  EXPECT_EQ(worker->status()["radio"], true);
  // The buds leave: so does the discovery.
  bluez.connect("AA:BB:CC:DD:EE:FF", false);
  EXPECT_TRUE(eventually([&] { return worker->status()["devices"].empty(); }));
  EXPECT_EQ(worker->status()["radio"], false);
  EXPECT_TRUE(eventually([&] { return bluez.calls("StopDiscovery") == 1; }));
  EXPECT_FALSE(g_variant_get_boolean(bluez.adapterProperty("Discovering").get()));

  // Back, and quitting: the discovery it started ends, and nothing else.
  bluez.connect("AA:BB:CC:DD:EE:FF", true);
  EXPECT_TRUE(eventually([&] { return worker->status()["radio"] == true; }));
  worker.reset();
  EXPECT_EQ(bluez.calls("StopDiscovery"), 1);
  EXPECT_FALSE(g_variant_get_boolean(bluez.adapterProperty("Discovering").get()));
}

TEST_F(EarbudsTest, BroadcastsTheStrongerBudsAndTheirAge) {
  MockBluez bluez;
  bluez.addAdapter();
  bluez.addConnectedBuds("11:22:33:44:55:66", "Jane's Buds");
  const auto mine = bluez.addDevice("33:44:55:66:77:88", "", 0);    // what the buds advertise as
  const auto theirs = bluez.addDevice("44:55:66:77:88:99", "", 0);  // someone else's, further off
  auto worker = start();
  ASSERT_TRUE(eventually([&] { return names(worker->status()) == "Jane's Buds"; }));
  EXPECT_EQ(worker->status()["devices"][0]["source"], "system");

  const std::string head = "0x07, 0x19, 0x01, 0x13, 0x20, ";
  const std::string tail = ", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0";
  auto levels = [&] {
    const Json d = worker->status()["devices"][0];
    return d["left"].dump() + " " + d["right"].dump() + " " + d["case"].dump() + " " +
           d["chargingCase"].dump();
  };
  // Left 80 %, right 70 %, case 50 % and charging.
  bluez.advertise(mine, head + "0x00, 0x87, 0x45, 0x00" + tail, -50);
  ASSERT_TRUE(eventually([&] { return levels() == "80 70 50 true"; })) << worker->status().dump();
  EXPECT_EQ(worker->status()["devices"][0]["source"], "broadcast");

  // Weaker by more than 3 dB within 8 s, too weak at all, too short, another kind: kept as it was.
  bluez.advertise(theirs, head + "0x00, 0x22, 0x02, 0x00" + tail, -54);
  bluez.advertise(theirs, head + "0x00, 0x22, 0x02, 0x00" + tail, -70);
  bluez.advertise(theirs, "0x07, 0x19, 0x01, 0x13, 0x20, 0x00, 0x22, 0x02", -40);
  bluez.advertise(theirs, "0x10, 0x05, 0x01, 0x18, 0x20, 0x00, 0x22, 0x02, 0x00", -40);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(levels(), "80 70 50 true");
  // Not heard for more than 8 s, the stronger pair gives way.
  clock_.advance(9s);
  bluez.advertise(theirs, head + "0x00, 0x22, 0x02, 0x00" + tail, -60);
  EXPECT_TRUE(eventually([&] { return levels() == "20 20 20 false"; })) << worker->status().dump();
  // Twenty seconds without an advertisement: the levels leave, the device stays.
  clock_.advance(21s);
  worker->lookAgain();
  EXPECT_TRUE(eventually([&] { return worker->status()["devices"][0]["source"] == "system"; }));
  EXPECT_EQ(levels(), "null null null false");
}

// A connected headset of another maker, and someone's buds broadcasting nearby: the headset is
// listed with what the system says of it, never with the neighbour's levels.
TEST_F(EarbudsTest, ANeighboursBroadcastNeverLandsOnAnotherMakersHeadset) {
  MockBluez bluez;
  bluez.addAdapter();
  const auto headset = bluez.addDevice("11:22:33:44:55:66", "Jane's Headset", 0x240404);
  bluez.update(headset, "org.bluez.Device1", "{'Modalias': <'bluetooth:v0075p0100d0001'>}");
  bluez.connect("11:22:33:44:55:66", true);
  const auto neighbour = bluez.addDevice("33:44:55:66:77:88", "", 0);
  auto worker = start();
  ASSERT_TRUE(eventually([&] { return names(worker->status()) == "Jane's Headset"; }));
  bluez.advertise(neighbour,
                  "0x07, 0x19, 0x01, 0x13, 0x20, 0x00, 0x87, 0x45, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, "
                  "0, 0, 0, 0, 0, 0, 0, 0",
                  -50);
  // A change the status shows, made after the advertisement: once it shows, the advertisement
  // has been heard too.
  bluez.update(headset, "org.bluez.Device1", "{'Alias': <'Work Headset'>}");
  ASSERT_TRUE(eventually([&] { return names(worker->status()) == "Work Headset"; }));
  EXPECT_EQ(worker->status()["devices"][0]["source"], "system") << worker->status().dump();
  EXPECT_EQ(worker->status()["devices"][0]["left"], nullptr);
}

// A discovery refused once (the adapter just powered on, the machine just resumed) is asked for
// again, not given up until the adapter is power-cycled.
TEST_F(EarbudsTest, ADiscoveryRefusedOnceIsTriedAgain) {
  MockBluez bluez;
  bluez.addAdapter();
  GErrorSlot err;
  VariantPtr r(g_dbus_connection_call_sync(
      systemBus(), "org.bluez", "/org/bluez/hci0", "org.freedesktop.DBus.Mock", "AddMethod",
      g_variant_new("(sssss)", "org.bluez.Adapter1", "StartDiscovery", "", "",
                    "self.refusals = getattr(self, 'refusals', 0) + 1\n"
                    "if self.refusals <= 2: raise dbus.exceptions.DBusException("
                    "'Resource Not Ready', name='org.bluez.Error.NotReady')"),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, err.out()));
  ASSERT_TRUE(r) << err.message();
  bluez.addConnectedBuds("AA:BB:CC:DD:EE:FF", "Buds");
  auto worker = start();
  EXPECT_TRUE(eventually([&] { return worker->status()["radio"] == true; }))
      << "the discovery was not asked for again";
  EXPECT_EQ(bluez.calls("StartDiscovery"), 3);
}

TEST_F(EarbudsTest, BluezLeavingAndComingBack) {
  auto worker = start();
  {
    MockBluez bluez;
    bluez.addAdapter();
    const auto speaker = bluez.addDevice("11:22:33:44:55:66", "Speaker", 0x240414);
    bluez.update(speaker, "org.bluez.Device1", "{'Modalias': <'usb:v05ACp0265d0100'>}");
    bluez.connect("11:22:33:44:55:66", true);
    ASSERT_TRUE(eventually([&] { return names(worker->status()) == "Speaker"; }));
    // Its discovery starts once the speaker (Apple's) is seen connected: a moment later.
    EXPECT_TRUE(eventually([&] { return worker->status()["radio"] == true; }));
    // The adapter unplugged: no discovery; plugged in again: a new one.
    bluez.removeAdapter();
    EXPECT_TRUE(eventually([&] { return worker->status()["radio"] == false; }));
    bluez.addAdapter();
    EXPECT_TRUE(eventually([&] { return worker->status()["radio"] == true; }));
    bluez.quit();
    EXPECT_TRUE(eventually([&] { return worker->status()["radio"] == false; }));
    EXPECT_EQ(worker->status()["devices"].size(), 0u);
  }
  MockBluez again;
  again.addAdapter();
  again.addConnectedBuds("AA:BB:CC:DD:EE:FF", "Buds");
  EXPECT_TRUE(eventually([&] { return worker->status()["radio"] == true; }));
  EXPECT_EQ(again.calls("StartDiscovery"), 1);
}

}  // namespace
}  // namespace vorlin::earbuds
