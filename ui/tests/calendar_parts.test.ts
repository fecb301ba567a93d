// The calendar reader's parts on their own: content lines, and recurrence rules' periods.
import { describe, expect, it } from "vitest";
import { parseLine, unfold } from "../src/calendar/lines";
import { readRule } from "../src/calendar/rules";

describe("content lines", () => {
  it("unfolds continued lines and reads names, values and the parameters the reader uses", () => {
    expect(unfold("SUMMARY:Long\r\n  title\r\nUID:1")).toEqual(["SUMMARY:Long title", "UID:1"]);
    const cases: [string, ReturnType<typeof parseLine>][] = [
      ["summary:Stand-up", { name: "SUMMARY", value: "Stand-up", TZID: undefined, RANGE: undefined }],
      [
        'DTSTART;TZID="Europe/Berlin";X-A=b:20260615T090000',
        { name: "DTSTART", value: "20260615T090000", TZID: "Europe/Berlin", RANGE: undefined },
      ],
      // A colon inside a quoted parameter does not end the name.
      [
        'RECURRENCE-ID;X-NOTE="a:b";RANGE=THISANDFUTURE:20260101T100000Z',
        { name: "RECURRENCE-ID", value: "20260101T100000Z", TZID: undefined, RANGE: "THISANDFUTURE" },
      ],
      ["no colon here", null],
      ['LOCATION;X="unclosed:value', null],
    ];
    for (const [line, want] of cases) expect(parseLine(line), line).toEqual(want);
    expect(parseLine("ATTENDEE:mailto:a@b", new Set(["SUMMARY"]))).toBeNull();
  });
});

describe("recurrence rules", () => {
  const start = { y: 2026, mo: 1, d: 30, h: 9, mi: 0, s: 0 };
  const days = (parts: Record<string, string>, periods: number) => {
    const rule = readRule(parts, start, "UTC")!;
    return Array.from({ length: periods }, (_, k) => rule.dates(k)!.map((w) => `${w.mo}/${w.d}`));
  };

  it("gives each period's dates for the frequencies and their BY parts", () => {
    // The last Friday of each month; the second-to-last weekday; a 31st only where there is one.
    expect(days({ FREQ: "MONTHLY", BYDAY: "-1FR" }, 3)).toEqual([["1/30"], ["2/27"], ["3/27"]]);
    expect(days({ FREQ: "MONTHLY", BYDAY: "MO,TU,WE,TH,FR", BYSETPOS: "-2" }, 2)).toEqual([["1/29"], ["2/26"]]);
    expect(days({ FREQ: "MONTHLY", BYMONTHDAY: "31" }, 3)).toEqual([["1/31"], [], ["3/31"]]);
    expect(days({ FREQ: "WEEKLY", BYDAY: "MO,FR", INTERVAL: "2" }, 2)).toEqual([
      ["1/26", "1/30"],
      ["2/9", "2/13"],
    ]);
    expect(days({ FREQ: "YEARLY", BYMONTH: "2,3", BYMONTHDAY: "1" }, 1)).toEqual([["2/1", "3/1"]]);
  });

  it("reads counts and intervals as the standard says, and refuses a frequency it does not know", () => {
    expect(readRule({ FREQ: "DAILY", COUNT: "0" }, start, "UTC")!.count).toBe(Infinity);
    expect(readRule({ FREQ: "DAILY", COUNT: "3" }, start, "UTC")!.count).toBe(3);
    expect(days({ FREQ: "DAILY", INTERVAL: "-2" }, 2)).toEqual([["1/30"], ["1/31"]]);
    expect(readRule({ FREQ: "HOURLY" }, start, "UTC")).toBeNull();
    expect(readRule({ FREQ: "DAILY" }, start, "UTC")!.fixed).toBe(1);
    expect(readRule({ FREQ: "DAILY", BYDAY: "MO" }, start, "UTC")!.fixed).toBeUndefined();
  });
});
