import { describe, expect, it } from "vitest";
import { acceptMatch, frameStep, prompterSize, scrollRate, shouldOffer, splitSentences } from "../src/notes";

describe("splitSentences", () => {
  it.each([
    [
      "two paragraphs, three sentences",
      "Hello there. How are you?\n\nFine!",
      [["Hello there.", "How are you?"], ["Fine!"]],
    ],
    ["an abbreviation ends a sentence", "Dr. Smith arrived.", [["Dr.", "Smith arrived."]]],
    ["a decimal point does not", "Version 2.5 is out.", [["Version 2.5 is out."]]],
    [
      "lines of one paragraph join with blanks",
      "One line\n  and the next.\nAnd more",
      [["One line and the next.", "And more"]],
    ],
    ["CR LF and blank lines with spaces", "A.\r\n \t\r\n\r\nB… C! D?", [["A."], ["B…", "C!", "D?"]]],
    ["nothing but white space", " \n\n \t", []],
    ["punctuation alone is a sentence", "?!", [["?!"]]],
    ["no blank after the stop", "Wait.What? Now", [["Wait.What?", "Now"]]],
  ])("%s", (_name, text, want) => {
    expect(splitSentences(text)).toEqual(want);
  });
});

describe("the strip's arithmetic", () => {
  it.each([
    [24, 138],
    [16, 99],
    [44, 234],
  ])("text size %i gives a strip %i high", (size, height) => {
    expect(prompterSize(640, size)).toEqual([640, height]);
  });
  it("scrolls speed × size × 0.09 pixels a second", () => {
    expect(scrollRate(4, 24)).toBeCloseTo(8.64);
    expect(scrollRate(10, 44)).toBeCloseTo(39.6);
  });
  it("moves nothing on the first frame and at most 0.1 s after a stall", () => {
    expect(frameStep(0, 5000)).toBe(0);
    expect(frameStep(5000, 5016)).toBeCloseTo(0.016);
    expect(frameStep(5000, 7000)).toBe(0.1);
    expect(frameStep(5000, 4990)).toBe(0);
  });
});

describe("acceptMatch", () => {
  it.each([
    [5, 15, "medium", false],
    [5, 15, "high", true],
    [5, 3, "medium", true],
    [5, 2, "medium", false],
    [5, 13, "low", true],
    [5, 14, "low", false],
    [-1, 400, "low", true],
  ] as const)("from %i to %i at %s: %s", (current, index, confidence, taken) => {
    expect(acceptMatch(current, index, confidence)).toBe(taken);
  });
});

describe("shouldOffer", () => {
  const base = { prompterOn: false, offered: false, offerInCalls: true, scriptId: "abc1234", scriptText: "Hi." };
  it.each([
    ["a script of one's own", {}, true],
    ["the welcome script", { scriptId: "welcome" }, false],
    ["a blank script", { scriptText: " \n " }, false],
    ["already offered in this call", { offered: true }, false],
    ["the prompter already shows", { prompterOn: true }, false],
    ["offers switched off", { offerInCalls: false }, false],
  ])("%s", (_name, change, want) => {
    expect(shouldOffer({ ...base, ...change })).toBe(want);
  });
});
