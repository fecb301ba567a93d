// A headset connecting on the real island: python3-dbusmock's BlueZ on the stand-in system bus of
// scripts/test-env.sh announces it, and the island pops its battery card.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { Island, spawn, waitFor, x } from "./harness.mjs";

const text = (island, selector) =>
  island.script("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", selector);
const texts = (island, selector) =>
  island.script("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", selector);

/** A call to the BlueZ stand-in: `gdbus call` on the system bus. */
const bluez = (path, method, ...args) =>
  x("gdbus", "call", "--system", "--dest", "org.bluez", "--object-path", path, "--method", method, ...args);
const bluezRuns = () => {
  try {
    return x(
      "gdbus",
      "call",
      "--system",
      "--dest",
      "org.freedesktop.DBus",
      "--object-path",
      "/org/freedesktop/DBus",
      "--method",
      "org.freedesktop.DBus.NameHasOwner",
      "org.bluez",
    ).includes("true");
  } catch {
    return false;
  }
};

describe("earbuds on the real island", () => {
  let island, mock;
  const headset = "/org/bluez/hci0/dev_11_22_33_44_55_66";
  before(async () => {
    mock = spawn("/usr/bin/python3", ["-m", "dbusmock", "--system", "--template", "bluez5"], { stdio: "ignore" });
    await waitFor(bluezRuns, "the BlueZ stand-in");
    bluez("/", "org.bluez.Mock.AddAdapter", "hci0", "Desk");
    bluez("/", "org.bluez.Mock.AddDevice", "hci0", "11:22:33:44:55:66", "Jane's Headset");
    bluez(headset, "org.freedesktop.DBus.Mock.UpdateProperties", "org.bluez.Device1", "{'Class': <uint32 2360324>}");
    const battery = "{'Percentage': <byte 64>}";
    bluez(headset, "org.freedesktop.DBus.Mock.AddProperties", "org.bluez.Battery1", battery);
    island = await Island.start();
    await waitFor(async () => (await island.view()) === "idle", "the idle island");
  });
  after(async () => {
    await island?.stop();
    mock?.kill();
  });

  it("pops up the card with the headset's level, then keeps it in the compact line", async () => {
    // A device seen but not connected is not listed; without Apple's buds connected no discovery
    // runs (a headset's levels come from BlueZ itself).
    assert.deepEqual((await island.call("earbuds_status")).value, { radio: false, devices: [] });
    bluez("/", "org.bluez.Mock.ConnectDevice", "hci0", "11:22:33:44:55:66");
    await waitFor(async () => (await island.view()) === "device", "the card");
    assert.equal(await text(island, ".b-info b"), "Jane's Headset");
    assert.deepEqual(await texts(island, ".b-lab"), ["Battery"]);
    assert.equal(await text(island, ".b-val"), "64%");
    // The ring fills to its level.
    const off = 2 * Math.PI * 22 * 0.36;
    await waitFor(
      async () =>
        Math.abs(
          (await island.script(
            "return parseFloat(getComputedStyle(document.querySelector('.br-fg')).strokeDashoffset)",
          )) - off,
        ) < 0.5,
      "the ring at 64 %",
    );
    await island.windowAtRest();
    await island.screenshot("earbuds/card.png");

    await waitFor(async () => (await island.view()) === "compact", "the compact line", 8000);
    // The card floated while it showed; in the compact line nothing moves: nothing redraws at
    // frame rate while the buds are connected.
    const running = () =>
      island.script(
        "return document.getAnimations().filter((a) => a instanceof CSSAnimation && a.playState === 'running').map((a) => a.animationName)",
      );
    await waitFor(async () => (await running()).length === 0, "the island at rest").catch(async (e) =>
      assert.fail(`${e.message}: ${await running()}`),
    );
    assert.equal(await text(island, ".c-title"), "Jane's Headset");
    assert.equal(await text(island, ".c-text"), "64%");
    await island.windowAtRest();
    await new Promise((r) => setTimeout(r, 500)); // the line fades in
    await island.screenshot("earbuds/compact.png");
  });
});
