// The calendar reader on generated feeds: calendar-shaped text with odd values in every place a
// real feed has one. The reader never throws (a throw would lose every meeting), and what it
// returns lies in its window, in order of start.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { desktopMeeting, mergeMeetings, readCalendar } from "../src/calendar";

const NOW = Date.parse("2026-03-29T00:30:00Z"); // a daylight-saving change nearby
const HOUR = 3_600_000;
const DAY = 24 * HOUR;

const stamp = fc
  .tuple(
    fc.integer({ min: 1990, max: 2040 }),
    fc.integer({ min: 0, max: 13 }),
    fc.integer({ min: 0, max: 32 }),
    fc.integer({ min: 0, max: 25 }),
    fc.integer({ min: 0, max: 61 }),
    fc.constantFrom("", "Z", "z"),
  )
  .map(
    ([y, mo, d, h, mi, z]) =>
      `${y}${String(mo).padStart(2, "0")}${String(d).padStart(2, "0")}T${String(h).padStart(2, "0")}${String(mi).padStart(2, "0")}00${z}`,
  );
const zone = fc.constantFrom(
  "Europe/Berlin",
  "America/New_York",
  "W. Europe Standard Time",
  "toString",
  "__proto__",
  "Nowhere/Else",
  "",
  "/Europe/Paris",
);
const dateLine = fc.oneof(
  stamp.map((s) => `DTSTART:${s}`),
  fc.tuple(zone, stamp).map(([z, s]) => `DTSTART;TZID=${z}:${s}`),
  stamp.map((s) => `DTSTART;VALUE=DATE:${s.slice(0, 8)}`),
  stamp.map((s) => `DTEND:${s}`),
  fc.string().map((s) => `DURATION:${s}`),
  fc.constantFrom("DURATION:PT1H", "DURATION:P1D", "DURATION:-PT5M"),
);
const ruleLine = fc
  .array(
    fc.oneof(
      fc.constantFrom("FREQ=DAILY", "FREQ=WEEKLY", "FREQ=MONTHLY", "FREQ=YEARLY", "FREQ=HOURLY"),
      fc.integer({ min: -3, max: 1_000_000_000 }).map((n) => `COUNT=${n}`),
      fc.integer({ min: -3, max: 400 }).map((n) => `INTERVAL=${n}`),
      stamp.map((s) => `UNTIL=${s}`),
      fc.constantFrom("BYDAY=MO,TU,WE,TH,FR", "BYDAY=-1FR", "BYDAY=99MO", "BYMONTHDAY=31,-1,0", "BYMONTH=2,13"),
      fc.string(),
    ),
    { maxLength: 5 },
  )
  .map((parts) => `RRULE:${parts.join(";")}`);
const otherLine = fc.oneof(
  fc.string().map((s) => `SUMMARY:${s}`),
  fc.string().map((s) => `UID:${s}`),
  stamp.map((s) => `RECURRENCE-ID:${s}`),
  stamp.map((s) => `EXDATE:${s}`),
  stamp.map((s) => `RDATE:${s}`),
  fc.constantFrom("STATUS:CANCELLED", "BEGIN:VALARM", "END:VALARM", "BEGIN:VTIMEZONE", "END:VTIMEZONE"),
  fc.string(),
);
const event = fc
  .array(fc.oneof(dateLine, ruleLine, otherLine), { maxLength: 8 })
  .map((lines) => ["BEGIN:VEVENT", ...lines, "END:VEVENT"]);
const feed = fc
  .tuple(fc.array(event, { maxLength: 6 }), fc.constantFrom("\r\n", "\n", "\r\n "))
  .map(([events, eol]) => ["BEGIN:VCALENDAR", ...events.flat(), "END:VCALENDAR"].join(eol));

describe("the calendar reader on generated feeds", () => {
  it("never throws, and gives meetings inside its window in order", () => {
    fc.assert(
      fc.property(fc.oneof(feed, fc.string()), (text) => {
        const got = readCalendar(text, NOW, 8);
        for (let i = 0; i < got.length; i++) {
          const m = got[i];
          expect(Number.isFinite(m.start) && Number.isFinite(m.end)).toBe(true);
          expect(m.end).toBeGreaterThanOrEqual(NOW - 12 * HOUR);
          expect(m.start).toBeLessThanOrEqual(NOW + 8 * DAY);
          if (i > 0) expect(m.start).toBeGreaterThanOrEqual(got[i - 1].start);
        }
      }),
      { numRuns: 400 },
    );
  });
});

describe("the desktop calendars' meetings, merged with the feeds'", () => {
  // What a calendar server may send: any texts, with links among them, any times.
  const text = fc.oneof(
    fc.string(),
    fc.constantFrom("https://meet.google.com/abc-defg-hij", "https://us02web.zoom.us/j/1\\, x"),
  );
  const occurrence = fc.record({
    uid: fc.oneof(fc.string(), fc.constantFrom("a", "b", "__proto__")),
    title: fc.oneof(text, fc.constantFrom("Standup", " ")),
    start: fc.integer({ min: NOW - DAY, max: NOW + DAY }),
    end: fc.integer({ min: NOW - 2 * DAY, max: NOW + 2 * DAY }),
    allDay: fc.boolean(),
    props: fc.array(
      fc.record({ name: fc.constantFrom("DESCRIPTION", "LOCATION", "URL", "CONFERENCE", "X-OTHER"), value: text }),
      { maxLength: 4 },
    ),
  });
  const calendar = fc.record({
    name: fc.constantFrom("Personal", "Work", ""),
    meetings: fc.array(occurrence, { maxLength: 8 }),
  });

  it("never throws, keeps every meeting of every calendar in one ordered list, each event once", () => {
    fc.assert(
      fc.property(fc.array(calendar, { maxLength: 4 }), fc.oneof(feed, fc.string()), (desktop, text) => {
        const sources = [
          ...desktop.map((c) => ({ name: c.name, meetings: c.meetings.map(desktopMeeting) })),
          { name: "Feed", meetings: readCalendar(text, NOW, 8) },
        ];
        const got = mergeMeetings(sources);
        const events = new Set(got.map((m) => `${m.uid}\n${m.start}`));
        expect(events.size).toBe(got.length);
        for (let i = 0; i < got.length; i++) {
          expect(got[i].end).toBeGreaterThanOrEqual(got[i].start);
          expect(got[i].from!.length).toBeGreaterThan(0);
          if (i > 0) expect(got[i].start).toBeGreaterThanOrEqual(got[i - 1].start);
        }
        for (const s of sources)
          for (const m of s.meetings)
            expect(got.some((g) => g.start === m.start && (g.uid === m.uid || g.title === m.title))).toBe(true);
      }),
      { numRuns: 300 },
    );
  });
});
