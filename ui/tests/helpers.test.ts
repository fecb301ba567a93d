import { describe, expect, it } from "vitest";
import { dayAndTime, durationText, escapeHtml, setHtmlOnce, timeOfDay } from "../src/helpers";
import { mediaFromWire, shelfPaths, type MediaWire } from "../src/backend/types";
import { sizeScale } from "../src/island";
import { wantedWindow } from "../src/views";

const MIN = 60_000;

describe("durationText", () => {
  it.each([
    [-5 * MIN, "0m"],
    [0, "0m"],
    [29_999, "0m"],
    [30_000, "1m"],
    [42 * MIN, "42m"],
    [59 * MIN + 29_999, "59m"],
    [59 * MIN + 30_000, "1h 0m"],
    [185 * MIN, "3h 5m"],
    [24 * 60 * MIN - 1, "1d 0h"],
    [(2 * 24 + 4) * 60 * MIN + 59 * MIN, "2d 4h"],
  ])("%d ms → %s", (ms, text) => expect(durationText(ms)).toBe(text));
});

describe("escapeHtml", () => {
  it("replaces the five characters by numeric references", () => {
    expect(escapeHtml(`<img src=x onerror="alert('1')">&`)).toBe(
      "&#60;img src=x onerror=&#34;alert(&#39;1&#39;)&#34;&#62;&#38;",
    );
    expect(escapeHtml(null)).toBe("");
    expect(escapeHtml(5)).toBe("5");
  });
});

describe("dayAndTime", () => {
  it("prefixes by day", () => {
    const now = new Date(2026, 11, 14, 9, 0).getTime();
    const today = new Date(2026, 11, 14, 23, 30).getTime();
    const tomorrow = new Date(2026, 11, 15, 8, 5).getTime();
    const later = new Date(2026, 11, 17, 8, 5).getTime();
    expect(dayAndTime(today, now)).toBe(timeOfDay(today));
    expect(dayAndTime(tomorrow, now)).toBe(`Tomorrow ${timeOfDay(tomorrow)}`);
    expect(dayAndTime(later, now)).toMatch(new RegExp(`^\\S+ ${timeOfDay(later)}$`));
  });
});

describe("setHtmlOnce", () => {
  it("writes only changed markup", () => {
    let writes = 0;
    const el = {
      set innerHTML(_v: string) {
        writes++;
      },
    } as unknown as Element;
    setHtmlOnce(el, "<b>a</b>");
    setHtmlOnce(el, "<b>a</b>");
    setHtmlOnce(el, "<b>b</b>");
    expect(writes).toBe(2);
  });
});

describe("adapter helpers", () => {
  it("keeps only texts of a stored shelf", () => {
    expect(shelfPaths(["/a", 3, null, "/b"])).toEqual(["/a", "/b"]);
    expect(shelfPaths({ a: 1 })).toEqual([]);
    expect(shelfPaths(null)).toEqual([]);
  });
  it("renames sampledAtMs and fills in a missing time", () => {
    expect(mediaFromWire(null)).toBeNull();
    const wire = (sampledAtMs: number) => ({ title: "t", sampledAtMs }) as MediaWire;
    expect(mediaFromWire(wire(5))).toEqual({ title: "t", sampledAt: 5 });
    expect(mediaFromWire(wire(0), 99)).toEqual({ title: "t", sampledAt: 99 });
  });
  it("sizes the window around the island, with the medium scale for a size it does not know", () => {
    expect(wantedWindow(124, 26, sizeScale("medium"))).toEqual({ width: 180, height: 74 });
    expect(wantedWindow(124, 26, sizeScale("large"))).toEqual({ width: 207, height: 86 });
    expect(wantedWindow(124, 26, sizeScale("huge"))).toEqual({ width: 180, height: 74 });
  });
});
