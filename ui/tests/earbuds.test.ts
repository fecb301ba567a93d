import { describe, expect, it } from "vitest";
import type { EarbudsDevice, EarbudsStatus } from "../src/backend/types";
import {
  applyStatus,
  batteryRing,
  cardMarkup,
  earbudsBatteryText,
  earbudsCompactActive,
  earbudsPopupActive,
  newEarbudsModel,
} from "../src/earbuds";

const device = (name: string, d: Partial<EarbudsDevice> = {}): EarbudsDevice => ({
  name,
  level: null,
  left: null,
  right: null,
  case: null,
  chargingLeft: false,
  chargingRight: false,
  chargingCase: false,
  source: "system",
  ...d,
});
const status = (...devices: EarbudsDevice[]): EarbudsStatus => ({ radio: true, devices });

describe("when the card pops up", () => {
  it("announces a device that connects, once, and never those there at start", () => {
    const m = newEarbudsModel();
    applyStatus(m, status(device("Desk Speaker")), 1000, true);
    expect(earbudsPopupActive(m, 1000)).toBe(false);
    expect(earbudsCompactActive(m, 1000)).toBe(false);

    // A second device while the first stays: the card pops up, showing the first of the list.
    applyStatus(m, status(device("Desk Speaker"), device("Buds")), 2000, true);
    expect(earbudsPopupActive(m, 2000 + 4799)).toBe(true);
    expect(earbudsPopupActive(m, 2000 + 4800)).toBe(false);
    expect(earbudsCompactActive(m, 2000 + 12_799)).toBe(true);
    expect(earbudsCompactActive(m, 2000 + 12_800)).toBe(false);
    expect(m.status?.devices[0].name).toBe("Desk Speaker");

    // The same devices again announce nothing new.
    applyStatus(m, status(device("Desk Speaker"), device("Buds", { level: 50 })), 20_000, true);
    expect(earbudsPopupActive(m, 20_000)).toBe(false);
  });

  it("ends at once when no device is left, and stays quiet with the pop-up off", () => {
    const m = newEarbudsModel();
    applyStatus(m, status(), 0, true);
    applyStatus(m, status(device("Buds")), 1000, true);
    expect(earbudsPopupActive(m, 1500)).toBe(true);
    applyStatus(m, status(), 1600, true);
    expect(earbudsPopupActive(m, 1700)).toBe(false);
    expect(earbudsCompactActive(m, 1700)).toBe(false);

    const off = newEarbudsModel();
    applyStatus(off, status(), 0, false);
    applyStatus(off, status(device("Buds", { level: 40 })), 1000, false);
    expect(earbudsPopupActive(off, 1500)).toBe(false);
    expect(off.status?.devices[0].level).toBe(40);
  });
});

describe("what the card and the compact line show", () => {
  it.each([
    ["both buds", device("B", { left: 80, right: 70, case: 50 }), "L 80% · R 70%"],
    ["one bud", device("B", { right: 30, case: 50 }), "R 30%"],
    ["the case alone falls back to the level", device("B", { case: 50, level: 64 }), "64%"],
    ["a level the system reports", device("B", { level: 15 }), "15%"],
    ["nothing reported", device("B"), "Connected"],
  ])("the compact text: %s", (_what, d, want) => {
    expect(earbudsBatteryText(d)).toBe(want);
  });
  it("the compact text without a device", () => expect(earbudsBatteryText(null)).toBe(""));

  it("three rings for buds, the charging case with its bolt", () => {
    const html = cardMarkup(device("Jane's <Buds>", { left: 80, right: 70, case: 50, chargingCase: true }));
    expect([...html.matchAll(/class="b-lab">(.*?)<\/span><\/div>/g)].map((m) => m[1].replace(/<[^>]+>/g, ""))).toEqual([
      "Left",
      "Right",
      "Case",
    ]);
    expect(html.match(/class="bolt"/g)).toHaveLength(1);
    expect(html).toMatch(/class="bolt">.*<\/span>Case/);
    expect(html).toContain("Jane&#39;s &#60;Buds&#62;");
    expect(html).not.toContain("<Buds>");
  });

  it("one red ring for a low level, none when nothing is reported", () => {
    const low = cardMarkup(device("Headset", { level: 15 }));
    expect(low).toContain('class="b-ring low"');
    expect(low).toContain("Battery</span>");
    expect(low).not.toContain("b-none");
    const none = cardMarkup(device("Headset"));
    expect(none).toContain('<span class="b-none">Battery not reported</span>');
    expect(none).not.toMatch(/class="b-ring[ "]/);
  });

  it("a ring's arc stops at its value", () => {
    const c = 2 * Math.PI * 22;
    const ring = batteryRing("Left", 25, false);
    expect(ring).toContain(`--off: ${c * 0.75};`);
    expect(ring).toContain(`--full: ${c}`);
    expect(ring).toContain("25<small>%</small>");
    expect(batteryRing("Left", 21, false)).not.toContain("low");
    expect(batteryRing("Left", 20, false)).toContain("low");
    expect(batteryRing("Left", null, true)).toBe("");
  });
});
