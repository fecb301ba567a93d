#!/usr/bin/python3
"""The earbuds service's cost on the real island beside BlueZ's stand-in (python3-dbusmock's
bluez5 template on the stand-in system bus of scripts/test-env.sh): the island's CPU and
wake-ups (context switches, all threads) while 1,000 devices appear, and a minute in a busy place
where 50 devices advertise every second, without and with Apple's buds connected (the low-energy
discovery runs only with them). Run inside scripts/test-env.sh.
    earbuds_bench.py VORLIN_EXECUTABLE [SECONDS]"""
import os
import subprocess
import sys
import tempfile
import time

import dbus

from proc_cost import descendants, tree_cost, tree_delta

exe = sys.argv[1]
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0


def wait(check, what, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            if check():
                return
        except dbus.DBusException:
            pass
        time.sleep(0.05)
    sys.exit(f"earbuds bench: {what}")


def device_path(address):
    return "/org/bluez/hci0/dev_" + address.replace(":", "_")


def address(i):
    return "AA:BB:CC:%02X:%02X:%02X" % (i >> 16 & 0xFF, i >> 8 & 0xFF, i & 0xFF)


def main():
    bus = dbus.SystemBus()
    mock = subprocess.Popen(
        ["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "bluez5"],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    home = tempfile.mkdtemp()
    island = None
    try:
        wait(lambda: bus.name_has_owner("org.bluez"), "the BlueZ stand-in did not start")
        bluez = dbus.Interface(bus.get_object("org.bluez", "/"), "org.bluez.Mock")
        bluez.AddAdapter("hci0", "Desk")
        adapter = dbus.Interface(bus.get_object("org.bluez", "/org/bluez/hci0"), "org.freedesktop.DBus.Mock")
        island = subprocess.Popen(
            [exe, "--no-tray"], env={**os.environ, "XDG_DATA_HOME": home}, stderr=subprocess.DEVNULL
        )
        time.sleep(6)

        # The island with its web processes, which draw what its window shows.
        tree = [island.pid] + descendants(island.pid)

        def measure(label, action, span):
            before = tree_cost(tree)
            t0 = time.monotonic()
            action()
            rest = span - (time.monotonic() - t0)
            if rest > 0:
                time.sleep(rest)
            cpu, switches = tree_delta(before, tree_cost(tree))
            took = time.monotonic() - t0
            print(f"  {label:<52} {100 * cpu / took:6.2f} % {60 * switches / took:9.0f}")

        def add_devices():
            for i in range(1000):
                bluez.AddDevice("hci0", address(i), f"Phone {i}")

        advertisers = [device_path(address(i)) for i in range(50)]

        def advertise():
            end = time.monotonic() + seconds
            n = 0
            while time.monotonic() < end:
                for k, path in enumerate(advertisers):
                    dbus.Interface(bus.get_object("org.bluez", path), "org.freedesktop.DBus.Mock").EmitSignal(
                        "org.freedesktop.DBus.Properties",
                        "PropertiesChanged",
                        "sa{sv}as",
                        [
                            "org.bluez.Device1",
                            dbus.Dictionary(
                                {
                                    "RSSI": dbus.Int16(-60 - (n + k) % 20, variant_level=1),
                                    "ManufacturerData": dbus.Dictionary(
                                        {dbus.UInt16(76): dbus.Array([0x10, 0x05, n % 256], signature="y")},
                                        signature="qv",
                                        variant_level=1,
                                    ),
                                },
                                signature="sv",
                            ),
                            dbus.Array([], signature="s"),
                        ],
                    )
                n += 1
                time.sleep(max(0.0, 1.0 - (time.monotonic() + seconds - end) % 1.0))

        print("earbuds: the island's cost (with its web processes) beside BlueZ's stand-in    CPU of one core   wake-ups a minute")
        measure("an adapter, nothing else", lambda: None, seconds)
        measure("1,000 devices appear (and the time after, to settle)", add_devices, 10)
        measure("50 of them advertise every second, no buds connected", advertise, seconds)
        buds = "F0:99:B6:00:00:01"
        bluez.AddDevice("hci0", buds, "AirPods")
        path = device_path(buds)
        dbus.Interface(bus.get_object("org.bluez", path), "org.freedesktop.DBus.Mock").UpdateProperties(
            "org.bluez.Device1",
            {"Class": dbus.UInt32(0x240418), "Modalias": "bluetooth:v004Cp2014d0100"},
        )
        adapter.ClearCalls()
        bluez.ConnectDevice("hci0", buds)
        wait(lambda: len(adapter.GetMethodCalls("StartDiscovery")) > 0, "the discovery did not start")
        measure("the same with Apple's buds connected (discovery on)", advertise, seconds)
        bluez.DisconnectDevice("hci0", buds)
        wait(lambda: len(adapter.GetMethodCalls("StopDiscovery")) > 0, "the discovery did not stop")
        print("  (peer: BlueZ's own bluetoothd is not measured here; the figures are the island's and its web processes')")
    finally:
        if island:
            island.terminate()
            island.wait()
        mock.terminate()
        mock.wait()


main()
