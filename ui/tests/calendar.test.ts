import { describe, expect, it } from "vitest";
import { parseCalendar, wallToInstant, resolveZone, type Meeting } from "../src/calendar";

const utc = (s: string) => Date.parse(s);
const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const cal = (...events: string[][]) =>
  ["BEGIN:VCALENDAR", ...events.flatMap((e) => ["BEGIN:VEVENT", ...e, "END:VEVENT"]), "END:VCALENDAR"].join("\r\n");
const starts = (ms: Meeting[]) => ms.map((m) => new Date(m.start).toISOString());

describe("reading the text", () => {
  it("unfolds lines and unescapes titles", () => {
    const text =
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTART:20260105T090000Z\r\nSUMMARY:Weekly\r\n sync\r\nEND:VEVENT\r\n";
    expect(parseCalendar(text, utc("2026-01-05T08:00:00Z"))[0].title).toBe("Weeklysync");
    const esc = cal(["UID:2", "DTSTART:20260105T090000Z", String.raw`SUMMARY:A\, B\; C\\nD`]);
    expect(parseCalendar(esc, utc("2026-01-05T08:00:00Z"))[0].title).toBe("A, B; C\\nD");
    const untitled = cal(["UID:3", "DTSTART:20260105T090000Z", "SUMMARY:   "]);
    expect(parseCalendar(untitled, utc("2026-01-05T08:00:00Z"))[0].title).toBe("Untitled meeting");
  });

  it.each([
    ["not a calendar", "<html><body>Sign in</body></html>"],
    ["empty", ""],
    ["an event never closed", "BEGIN:VEVENT\nUID:1\nDTSTART:20260105T090000Z"],
    ["no DTSTART", cal(["UID:1", "SUMMARY:x"])],
    ["an unreadable DTSTART", cal(["UID:1", "DTSTART:20260105T0900Z"])],
    ["binary", "\u0000\u0001\uffff".repeat(1000)],
  ])("gives nothing for %s", (_name, text) => {
    expect(parseCalendar(text, utc("2026-01-05T08:00:00Z"))).toEqual([]);
  });

  it("reads nested components apart from the event's own lines", () => {
    const text = cal([
      "UID:1",
      "DTSTART:20260105T090000Z",
      "BEGIN:VALARM",
      "SUMMARY:alarm text",
      "END:VALARM",
      "SUMMARY:Real",
    ]);
    expect(parseCalendar(text, utc("2026-01-05T08:00:00Z"))[0].title).toBe("Real");
  });
});

describe("time zones", () => {
  it.each([
    [{ y: 2026, mo: 1, d: 5, h: 9, mi: 0, s: 0 }, "Europe/Berlin", "2026-01-05T08:00:00.000Z"],
    [{ y: 2026, mo: 3, d: 8, h: 2, mi: 30, s: 0 }, "America/New_York", "2026-03-08T06:30:00.000Z"],
    [{ y: 2026, mo: 11, d: 1, h: 1, mi: 30, s: 0 }, "America/New_York", "2026-11-01T05:30:00.000Z"],
    [{ y: 2026, mo: 3, d: 29, h: 2, mi: 30, s: 0 }, "Europe/Berlin", "2026-03-29T01:30:00.000Z"],
    [{ y: 2026, mo: 10, d: 25, h: 2, mi: 30, s: 0 }, "Europe/Berlin", "2026-10-25T01:30:00.000Z"],
  ])("%j in %s is %s", (wall, zone, iso) => expect(new Date(wallToInstant(wall, zone)).toISOString()).toBe(iso));

  it("resolves Windows names, leading slashes, and falls back to local time", () => {
    expect(resolveZone("W. Europe Standard Time")).toBe("Europe/Berlin");
    expect(resolveZone("/Europe/Berlin")).toBe("Europe/Berlin");
    expect(resolveZone("Mars/Olympus")).toBeNull();
    const now = utc("2026-01-05T00:00:00Z");
    const read = (dt: string) => parseCalendar(cal(["UID:1", dt]), now)[0]?.start;
    expect(read('DTSTART;TZID="W. Europe Standard Time":20260105T090000')).toBe(utc("2026-01-05T08:00:00Z"));
    expect(read("DTSTART;TZID=/Europe/Berlin:20260105T090000")).toBe(utc("2026-01-05T08:00:00Z"));
    expect(read("DTSTART;TZID=Mars/Olympus:20260105T090000")).toBe(local(2026, 1, 5, 9));
  });
});

describe("durations and the window", () => {
  const now = local(2026, 1, 5, 12);
  it("all-day events start at local midnight and last a day", () => {
    const [m] = parseCalendar(cal(["UID:1", "DTSTART;VALUE=DATE:20260105"]), now);
    expect([m.allDay, m.start, m.end - m.start]).toEqual([true, local(2026, 1, 5), 86_400_000]);
  });
  it.each([
    [["DURATION:PT1H30M"], 90],
    [["DURATION:P1W"], 0],
    [["DURATION:P1DT2H"], 26 * 60],
    [["DTEND:20260105T100000Z", "DURATION:PT5H"], 60],
    [[], 30],
  ])("%j lasts %d minutes", (props, minutes) => {
    const [m] = parseCalendar(cal(["UID:1", "DTSTART:20260105T090000Z", ...props]), utc("2026-01-05T08:00:00Z"));
    expect((m.end - m.start) / 60_000).toBe(minutes);
  });
  it("keeps meetings that ended within the last 12 hours", () => {
    const ended = (h: number, mi: number, day: number) =>
      parseCalendar(cal(["UID:1", `DTSTART:${fmtLocal(2026, 1, day, h, mi - 30)}`, "DURATION:PT30M"]), now).length;
    expect(ended(0, 30, 5)).toBe(1);
    expect(ended(23, 30, 4)).toBe(0);
  });
});

function fmtLocal(y: number, mo: number, d: number, h: number, mi: number): string {
  const t = new Date(y, mo - 1, d, h, mi);
  const p = (n: number) => String(n).padStart(2, "0");
  return `${t.getFullYear()}${p(t.getMonth() + 1)}${p(t.getDate())}T${p(t.getHours())}${p(t.getMinutes())}00`;
}

describe("recurrence", () => {
  it.each([
    [
      "weekly on two days, counted",
      ["DTSTART:20260105T090000Z", "RRULE:FREQ=WEEKLY;BYDAY=MO,SU;COUNT=3"],
      "2026-01-05T08:00:00Z",
      ["2026-01-05T09:00:00.000Z", "2026-01-11T09:00:00.000Z", "2026-01-12T09:00:00.000Z"],
    ],
    [
      "daily with an excluded day counts it",
      ["DTSTART:20260105T090000Z", "RRULE:FREQ=DAILY;COUNT=3", "EXDATE:20260106T090000Z"],
      "2026-01-05T08:00:00Z",
      ["2026-01-05T09:00:00.000Z", "2026-01-07T09:00:00.000Z"],
    ],
    [
      "until is inclusive",
      ["DTSTART:20260105T090000Z", "RRULE:FREQ=DAILY;UNTIL=20260107T090000Z"],
      "2026-01-05T08:00:00Z",
      ["2026-01-05T09:00:00.000Z", "2026-01-06T09:00:00.000Z", "2026-01-07T09:00:00.000Z"],
    ],
    [
      "an interval of 0 counts as 1",
      ["DTSTART:20260105T090000Z", "RRULE:FREQ=DAILY;INTERVAL=0;COUNT=2"],
      "2026-01-05T08:00:00Z",
      ["2026-01-05T09:00:00.000Z", "2026-01-06T09:00:00.000Z"],
    ],
    [
      "last Friday of the month",
      ["DTSTART:20260130T090000Z", "RRULE:FREQ=MONTHLY;BYDAY=-1FR;COUNT=2"],
      "2026-01-30T08:00:00Z",
      ["2026-01-30T09:00:00.000Z"],
    ],
    [
      "the 31st skips short months",
      ["DTSTART:20260331T090000Z", "RRULE:FREQ=MONTHLY;COUNT=2"],
      "2026-04-28T00:00:00Z",
      [],
    ],
    [
      "the last day of each month",
      ["DTSTART:20260131T090000Z", "RRULE:FREQ=MONTHLY;BYMONTHDAY=-1"],
      "2026-02-25T00:00:00Z",
      ["2026-02-28T09:00:00.000Z"],
    ],
    [
      "29 February only in leap years",
      ["DTSTART:20240229T090000Z", "RRULE:FREQ=YEARLY;COUNT=2"],
      "2028-02-28T00:00:00Z",
      ["2028-02-29T09:00:00.000Z"],
    ],
    [
      "lower-case FREQ is not a rule",
      ["DTSTART:20260105T090000Z", "RRULE:FREQ=daily;COUNT=5"],
      "2026-01-05T08:00:00Z",
      ["2026-01-05T09:00:00.000Z"],
    ],
    [
      "an RDATE equal to an occurrence shows once",
      ["DTSTART:20260105T090000Z", "RRULE:FREQ=DAILY;COUNT=2", "RDATE:20260106T090000Z,20260110T120000Z/PT1H"],
      "2026-01-05T08:00:00Z",
      ["2026-01-05T09:00:00.000Z", "2026-01-06T09:00:00.000Z", "2026-01-10T12:00:00.000Z"],
    ],
  ])("%s", (_name, props, now, expected) => {
    expect(starts(parseCalendar(cal(["UID:r", ...props]), utc(now)))).toEqual(expected);
  });

  it("leap-day series read in 2032 holds nothing", () => {
    const text = cal(["UID:r", "DTSTART:20240229T090000Z", "RRULE:FREQ=YEARLY;COUNT=2"]);
    expect(parseCalendar(text, utc("2032-02-28T00:00:00Z"))).toEqual([]);
  });

  it("a fifth Monday only where the month has one", () => {
    const text = cal(["UID:r", "DTSTART:20260105T090000Z", "RRULE:FREQ=MONTHLY;BYDAY=5MO"]);
    // February 2026 has four Mondays; March 2026 has five (2, 9, 16, 23, 30).
    expect(starts(parseCalendar(text, utc("2026-02-20T00:00:00Z"), 40))).toEqual(["2026-03-30T09:00:00.000Z"]);
  });

  it("moves and cancels single occurrences", () => {
    const text = cal(
      ["UID:s", "DTSTART:20260105T100000Z", "RRULE:FREQ=DAILY;COUNT=3", "SUMMARY:Sync"],
      ["UID:s", "RECURRENCE-ID:20260106T100000Z", "DTSTART:20260106T140000Z", "SUMMARY:Moved sync"],
      ["UID:s", "RECURRENCE-ID:20260107T100000Z", "DTSTART:20260107T100000Z", "STATUS:CANCELLED"],
    );
    const got = parseCalendar(text, utc("2026-01-05T08:00:00Z")).map((m) => [new Date(m.start).toISOString(), m.title]);
    expect(got).toEqual([
      ["2026-01-05T10:00:00.000Z", "Sync"],
      ["2026-01-06T14:00:00.000Z", "Moved sync"],
    ]);
  });

  it("the same event twice shows once; an endless series from long ago still shows", () => {
    const ev = ["UID:d", "DTSTART:20260105T090000Z"];
    expect(parseCalendar(cal(ev, ev), utc("2026-01-05T08:00:00Z"))).toHaveLength(1);
    const old =
      new Date(utc("2026-01-05T09:00:00Z") - 6000 * 86_400_000).toISOString().replace(/[-:]/g, "").slice(0, 15) + "Z";
    expect(
      starts(parseCalendar(cal(["UID:o", `DTSTART:${old}`, "RRULE:FREQ=DAILY"]), utc("2026-01-05T08:00:00Z"))),
    ).toHaveLength(8);
  });

  it.each([
    ["a count past any window", "FREQ=DAILY;COUNT=999999999", 8],
    ["an ordinal day in a weekly rule (the day alone counts)", "FREQ=WEEKLY;BYDAY=99MO", 2],
    ["a 99th Monday", "FREQ=MONTHLY;BYDAY=99MO", 0],
    ["an end before the start", "FREQ=DAILY;UNTIL=20000101T000000Z", 0],
    ["an interval that is no number (read as 1)", "FREQ=YEARLY;INTERVAL=x", 1],
    ["month days that exist in no month (the start's day)", "FREQ=MONTHLY;BYMONTHDAY=0,40,abc", 1],
  ])("a rule with %s gives what it can", (_name, rule, count) => {
    const now = utc("2026-01-05T08:00:00Z");
    const got = parseCalendar(cal(["UID:x", "DTSTART:20200105T090000Z", `RRULE:${rule}`]), now);
    expect(got.length).toBe(count);
    if (count > 0) expect(starts(got)[0]).toBe("2026-01-05T09:00:00.000Z");
  });
});

describe("join links", () => {
  const link = (...props: string[]) => {
    const [m] = parseCalendar(cal(["UID:j", "DTSTART:20260105T090000Z", ...props]), utc("2026-01-05T08:00:00Z"));
    return [m.joinKind, m.joinUrl];
  };
  it.each([
    [
      [
        "LOCATION:https://teams.microsoft.com/l/meetup-join/abc",
        "DESCRIPTION:join https://us02web.zoom.us/j/123?pwd=x",
      ],
      ["Zoom", "https://us02web.zoom.us/j/123?pwd=x"],
    ],
    [["DESCRIPTION:(see https://zoom.us/j/987)."], ["Zoom", "https://zoom.us/j/987"]],
    [["LOCATION:https://meet.google.com/abc-defg-hij?authuser=0"], ["Meet", "https://meet.google.com/abc-defg-hij"]],
    [["DESCRIPTION:https://teams.live.com/meet/9876"], ["Teams", "https://teams.live.com/meet/9876"]],
    [["URL:https://acme.webex.com/meet/jane"], ["Webex", "https://acme.webex.com/meet/jane"]],
    [[String.raw`DESCRIPTION:Zoom\nhttps://ZOOM.US/j/5\, bring notes`], ["Zoom", "https://ZOOM.US/j/5"]],
    [["LOCATION:http://zoom.us/j/1"], [null, null]],
    // What is offered is the https link inside, never the javascript: around it.
    [["LOCATION:javascript:alert('https://zoom.us/j/1')"], ["Zoom", "https://zoom.us/j/1'"]],
    [["LOCATION:https://zoom.us.example.com/j/1"], [null, null]],
    [["LOCATION:https://evilzoom.us/j/1"], [null, null]],
    [["LOCATION:https://meet.google.com.evil.com/abc-defg-hij"], [null, null]],
    [["LOCATION:Room 4"], [null, null]],
  ])("%j", (props, expected) => expect(link(...props)).toEqual(expected));
});

describe("hostile calendars", () => {
  it.each(["toString", "constructor", "__proto__", "hasOwnProperty"])(
    "a zone named %s is unknown, and the other events are still read",
    (zone) => {
      const text = cal(
        ["UID:odd", `DTSTART;TZID=${zone}:20260105T090000`, "SUMMARY:Odd"],
        ["UID:good", "DTSTART:20260105T100000Z", "SUMMARY:Good", `RRULE:FREQ=DAILY;COUNT=2;${zone}=1`],
      );
      const got = parseCalendar(text, utc("2026-01-05T08:00:00Z"));
      expect(got.map((m) => m.title)).toContain("Good");
      expect(got.find((m) => m.title === "Odd")?.start).toBe(local(2026, 1, 5, 9));
      expect(resolveZone(zone)).toBe(null);
    },
  );

  const now = Date.parse("2026-01-05T08:00:00Z");
  const ok = cal(["UID:k", "DTSTART:20260105T090000Z", "SUMMARY:<img src=x onerror=alert(1)>"]);
  it.each([
    ["8 MB of garbage", 'x\u0000\r\n;:"'.repeat(1_200_000) + "\r\n" + ok],
    ["deeply nested components", "BEGIN:VEVENT\n" + "BEGIN:X\n".repeat(200_000) + "END:VEVENT\n" + ok],
    ["a million lines", "X-A:1\r\n".repeat(1_000_000) + ok],
    [
      "a line of megabytes",
      "BEGIN:VEVENT\nUID:m\nDTSTART:20260105T090000Z\nDESCRIPTION:" + "a".repeat(3_000_000) + "\nEND:VEVENT\n" + ok,
    ],
  ])("%s: the good event after it is still found", (_name, text) => {
    const got = parseCalendar(text, now);
    expect(got.filter((m) => m.uid === "k").map((m) => m.start)).toEqual([utc("2026-01-05T09:00:00Z")]);
  });
  it("HTML around a calendar is no calendar", () => {
    expect(parseCalendar("<!doctype html><title>Sign in</title>" + ok.replace(/\r\n/g, "<br>"), now)).toEqual([]);
  });
  it("keeps markup in a title as plain text for the page to show as text", () => {
    expect(parseCalendar(ok, now)[0].title).toBe("<img src=x onerror=alert(1)>");
  });
});

// Feeds that real calendars write: each case is a fault the reader once had.
describe("rules as calendars write them", () => {
  const at = (iso: string) => `${iso}.000Z`;
  it.each([
    [
      "a daily standup begun in 2012 still shows today and tomorrow",
      ["DTSTART:20120102T090000Z", "RRULE:FREQ=DAILY"],
      "2026-01-05T10:00:00Z",
      2,
      ["2026-01-05T09:00:00", "2026-01-06T09:00:00"],
    ],
    [
      "an endless weekly series past 3,000 weeks",
      ["DTSTART:19660103T090000Z", "RRULE:FREQ=WEEKLY"],
      "2026-01-05T08:00:00Z",
      8,
      ["2026-01-05T09:00:00", "2026-01-12T09:00:00"],
    ],
    [
      "a counted daily series from long ago ends where its count does",
      ["DTSTART:20200101T090000Z", "RRULE:FREQ=DAILY;COUNT=2197"], // 2020-01-01 + 2196 days
      "2026-01-05T08:00:00Z",
      8,
      ["2026-01-05T09:00:00"],
    ],
    [
      "a counted series on two weekdays, begun on the second of them, ends where its count does",
      // The first week has the Wednesday only: 1 + 2 × 104 weeks, then the Monday of week 105.
      ["DTSTART:20240103T090000Z", "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=210"],
      "2026-01-05T08:00:00Z",
      8,
      ["2026-01-05T09:00:00"],
    ],
    [
      "weekdays only, as Zimbra and Exchange write it",
      ["DTSTART:20260102T090000Z", "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"],
      "2026-01-02T08:00:00Z",
      4,
      ["2026-01-02T09:00:00", "2026-01-05T09:00:00"],
    ],
    [
      "the last weekday of the month (BYSETPOS)",
      ["DTSTART:20260130T090000Z", "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"],
      "2026-01-29T08:00:00Z",
      40,
      ["2026-01-30T09:00:00", "2026-02-27T09:00:00"],
    ],
    [
      "the second Tuesday of March and September (BYMONTH on MONTHLY)",
      ["DTSTART:20260310T090000Z", "RRULE:FREQ=MONTHLY;BYMONTH=3,9;BYDAY=2TU"],
      "2026-03-09T08:00:00Z",
      200,
      ["2026-03-10T09:00:00", "2026-09-08T09:00:00"],
    ],
    [
      "a COUNT of -1 is no count at all",
      ["DTSTART:20260105T090000Z", "RRULE:FREQ=DAILY;COUNT=-1"],
      "2026-01-05T08:00:00Z",
      2,
      ["2026-01-05T09:00:00", "2026-01-06T09:00:00"],
    ],
    [
      "an end before the start: the start decides, and it shows with no length",
      ["DTSTART:20260105T090000Z", "DTEND:20260104T080000Z"],
      "2026-01-05T08:00:00Z",
      1,
      ["2026-01-05T09:00:00"],
    ],
  ])("%s", (_name, props, now, days, expected) => {
    const got = parseCalendar(cal(["UID:r", ...props]), utc(now), days);
    expect(starts(got).slice(0, expected.length)).toEqual(expected.map(at));
    if (_name.startsWith("a counted")) expect(got).toHaveLength(1);
    if (_name.startsWith("weekdays"))
      expect(got.every((m) => ![0, 6].includes(new Date(m.start).getUTCDay()))).toBe(true);
    if (_name.startsWith("an end before")) expect(got[0].end).toBe(got[0].start);
  });

  it("an excluded date alone takes out that day's occurrence of a timed series", () => {
    const text = cal(["UID:x", "DTSTART:20260105T030000Z", "RRULE:FREQ=DAILY;COUNT=3", "EXDATE;VALUE=DATE:20260106"]);
    expect(starts(parseCalendar(text, utc("2026-01-05T02:00:00Z")))).toEqual([
      at("2026-01-05T03:00:00"),
      at("2026-01-07T03:00:00"),
    ]);
  });

  it("keeps the highest SEQUENCE of a series and of an occurrence", () => {
    const text = cal(
      ["UID:q", "SEQUENCE:2", "DTSTART:20260105T140000Z", "SUMMARY:Moved"],
      ["UID:q", "SEQUENCE:1", "DTSTART:20260105T090000Z", "SUMMARY:Old time"],
      ["UID:w", "DTSTART:20260105T100000Z", "RRULE:FREQ=DAILY;COUNT=2", "SUMMARY:Sync"],
      ["UID:w", "RECURRENCE-ID:20260106T100000Z", "SEQUENCE:3", "DTSTART:20260106T150000Z", "SUMMARY:Late"],
      ["UID:w", "RECURRENCE-ID:20260106T100000Z", "SEQUENCE:1", "DTSTART:20260106T120000Z", "SUMMARY:Early"],
    );
    const got = parseCalendar(text, utc("2026-01-05T08:00:00Z")).map((m) => [new Date(m.start).toISOString(), m.title]);
    expect(got).toEqual([
      [at("2026-01-05T10:00:00"), "Sync"],
      [at("2026-01-05T14:00:00"), "Moved"],
      [at("2026-01-06T15:00:00"), "Late"],
    ]);
  });

  it("THISANDFUTURE moves the rest of the series, and cancels it", () => {
    const series = ["UID:f", "DTSTART:20260105T100000Z", "RRULE:FREQ=DAILY;COUNT=5", "SUMMARY:Standup"];
    const moved = cal(series, [
      "UID:f",
      "RECURRENCE-ID;RANGE=THISANDFUTURE:20260107T100000Z",
      "DTSTART:20260107T110000Z",
      "DTEND:20260107T111500Z",
      "SUMMARY:Standup (new time)",
    ]);
    const got = parseCalendar(moved, utc("2026-01-05T08:00:00Z"));
    expect(got.map((m) => [new Date(m.start).toISOString(), m.title, (m.end - m.start) / 60_000])).toEqual([
      [at("2026-01-05T10:00:00"), "Standup", 30],
      [at("2026-01-06T10:00:00"), "Standup", 30],
      [at("2026-01-07T11:00:00"), "Standup (new time)", 15],
      [at("2026-01-08T11:00:00"), "Standup (new time)", 15],
      [at("2026-01-09T11:00:00"), "Standup (new time)", 15],
    ]);
    const ended = cal(series, [
      "UID:f",
      "RECURRENCE-ID;RANGE=THISANDFUTURE:20260107T100000Z",
      "DTSTART:20260107T100000Z",
      "STATUS:CANCELLED",
    ]);
    expect(starts(parseCalendar(ended, utc("2026-01-05T08:00:00Z")))).toEqual([
      at("2026-01-05T10:00:00"),
      at("2026-01-06T10:00:00"),
    ]);
  });

  it("shows an occurrence whose series is not in the file as an event of its own", () => {
    // An invitation to one meeting of a series, and khal's split series with its own dates.
    const text = cal(
      ["UID:one", "RECURRENCE-ID:20260106T100000Z", "DTSTART:20260106T120000Z", "SUMMARY:Just this one"],
      [
        "UID:split",
        "RECURRENCE-ID;RANGE=THISANDFUTURE:20260105T090000Z",
        "DTSTART:20260105T090000Z",
        "RDATE:20260107T090000Z,20260109T090000Z",
        "SUMMARY:Split",
      ],
    );
    const got = parseCalendar(text, utc("2026-01-05T08:00:00Z")).map((m) => [new Date(m.start).toISOString(), m.title]);
    expect(got).toEqual([
      [at("2026-01-05T09:00:00"), "Split"],
      [at("2026-01-06T12:00:00"), "Just this one"],
      [at("2026-01-07T09:00:00"), "Split"],
      [at("2026-01-09T09:00:00"), "Split"],
    ]);
  });

  const outlookZone = (tzid: string) => [
    "BEGIN:VTIMEZONE",
    `TZID:${tzid}`,
    "BEGIN:STANDARD",
    "DTSTART:16010101T030000",
    "TZOFFSETFROM:+0200",
    "TZOFFSETTO:+0100",
    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10",
    "END:STANDARD",
    "BEGIN:DAYLIGHT",
    "DTSTART:16010101T020000",
    "TZOFFSETFROM:+0100",
    "TZOFFSETTO:+0200",
    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3",
    "END:DAYLIGHT",
    "END:VTIMEZONE",
  ];
  it.each([
    ["a zone the file defines, in winter", "Customized Time Zone", "20260105T090000", "2026-01-05T08:00:00"],
    ["a zone the file defines, in summer", "Customized Time Zone", "20260706T090000", "2026-07-06T07:00:00"],
    ["a display name with its offset", "(UTC+07:00) Bangkok, Hanoi, Jakarta", "20260105T090000", "2026-01-05T02:00:00"],
    ["an offset after GMT", "GMT +0100 (Standard)", "20260105T090000", "2026-01-05T08:00:00"],
    ["a negative display offset", "(UTC-03:30) Newfoundland", "20260105T090000", "2026-01-05T12:30:00"],
    [
      "libical's globally unique name",
      "/freeassociation.sourceforge.net/Tzfile/Europe/Berlin",
      "20260706T090000",
      "2026-07-06T07:00:00",
    ],
    ["Lightning's", "/mozilla.org/20070129_1/America/Argentina/Buenos_Aires", "20260105T090000", "2026-01-05T12:00:00"],
  ])("reads %s", (_name, tzid, wall, iso) => {
    const zone = tzid === "Customized Time Zone" ? outlookZone(tzid) : [];
    const text = [
      "BEGIN:VCALENDAR",
      ...zone,
      "BEGIN:VEVENT",
      "UID:z",
      `DTSTART;TZID="${tzid}":${wall}`,
      "END:VEVENT",
      "END:VCALENDAR",
    ].join("\r\n");
    const now = utc(`${iso}Z`) - 3_600_000;
    expect(starts(parseCalendar(text, now))).toEqual([at(iso)]);
  });
});
