// Meetings from several calendars made into one list, and a desktop calendar's occurrences read
// as the reader reads a feed's events.
import { describe, expect, it } from "vitest";
import {
  chosenLinks,
  desktopMeeting,
  followsDesktopCalendar,
  linkName,
  mergeMeetings,
  parseCalendar,
  type Meeting,
} from "../src/calendar";

const H = 3_600_000;
const T = Date.UTC(2027, 0, 4, 9);
const zoom = "https://us02web.zoom.us/j/123";

function m(uid: string, title: string, start: number, joinUrl: string | null = null): Meeting {
  return { uid, title, start, end: start + H, allDay: false, joinUrl, joinKind: joinUrl ? "Zoom" : null };
}

describe("mergeMeetings", () => {
  const cases: [string, { name: string; meetings: Meeting[] }[], [string, number, string[], string | null][]][] = [
    [
      "interleaves calendars in time order",
      [
        { name: "Work", meetings: [m("a", "Plan", T), m("b", "Review", T + 2 * H)] },
        { name: "Team", meetings: [m("c", "Sync", T + H)] },
      ],
      [
        ["Plan", T, ["Work"], null],
        ["Sync", T + H, ["Team"], null],
        ["Review", T + 2 * H, ["Work"], null],
      ],
    ],
    [
      "the same event in two calendars is shown once, from both",
      [
        { name: "Personal", meetings: [m("x@corp", "Standup", T, zoom)] },
        { name: "Team", meetings: [m("x@corp", "Standup", T, zoom)] },
      ],
      [["Standup", T, ["Personal", "Team"], zoom]],
    ],
    [
      "an invitation copied under another UID: same title, start and link",
      [
        { name: "Work", meetings: [m("1", "Design review", T, zoom)] },
        { name: "Feed", meetings: [m("2", "Design review", T, zoom)] },
      ],
      [["Design review", T, ["Work", "Feed"], zoom]],
    ],
    [
      "the same event where only the second copy carries the link",
      [
        { name: "Feed", meetings: [m("x", "Call", T)] },
        { name: "Work", meetings: [m("x", "Call", T, zoom)] },
      ],
      [["Call", T, ["Feed", "Work"], zoom]],
    ],
    [
      "other occurrences of one series, and look-alikes with another link or start, stay apart",
      [
        { name: "Work", meetings: [m("s", "Standup", T, zoom), m("s", "Standup", T + 24 * H, zoom)] },
        {
          name: "Team",
          meetings: [m("t", "Standup", T, "https://us02web.zoom.us/j/999"), m("u", "Standup", T + H, zoom)],
        },
      ],
      [
        ["Standup", T, ["Work"], zoom],
        ["Standup", T, ["Team"], "https://us02web.zoom.us/j/999"],
        ["Standup", T + H, ["Team"], zoom],
        ["Standup", T + 24 * H, ["Work"], zoom],
      ],
    ],
  ];
  it.each(cases)("%s", (_, sources, want) => {
    const got = mergeMeetings(sources).map((x) => [x.title, x.start, x.from, x.joinUrl]);
    expect(got).toEqual(want);
    // The calendars' own lists are left as they were.
    for (const s of sources) for (const x of s.meetings) expect(x.from).toBeUndefined();
  });
});

describe("desktop meetings", () => {
  it("finds the join link, title and times as the reader does in the same event of a feed", () => {
    const description = String.raw`Agenda\, notes\nJoin: https://teams.microsoft.com/l/meetup-join/19%3ameeting_abc%40thread.v2/0?context=%7b%7d\; thanks`;
    const ics = [
      "BEGIN:VCALENDAR",
      "BEGIN:VEVENT",
      "UID:evt-1",
      "DTSTART:20270104T090000Z",
      "DTEND:20270104T093000Z",
      "SUMMARY:  Weekly sync ",
      `DESCRIPTION:${description}`,
      "END:VEVENT",
      "END:VCALENDAR",
    ].join("\r\n");
    const [fromFeed] = parseCalendar(ics, T - H);
    const fromDesktop = desktopMeeting({
      uid: "evt-1",
      title: "  Weekly sync ",
      start: T,
      end: T + H / 2,
      allDay: false,
      props: [{ name: "DESCRIPTION", value: description }],
    });
    expect(fromDesktop).toEqual(fromFeed);
    expect(fromDesktop.joinKind).toBe("Teams");
  });

  it("names an untitled event and never ends one before it starts", () => {
    const d = desktopMeeting({ uid: "", title: " ", start: T, end: T - H, allDay: true, props: [] });
    expect([d.title, d.end, d.allDay, d.joinUrl]).toEqual(["Untitled meeting", T, true, null]);
    expect(d.uid).not.toBe("");
  });
});

describe("the chosen calendars", () => {
  it("follows a desktop calendar by its default until the user switched it", () => {
    const c = { id: "work", byDefault: true } as Parameters<typeof followsDesktopCalendar>[0];
    expect(followsDesktopCalendar(c, {})).toBe(true);
    expect(followsDesktopCalendar(c, { work: false })).toBe(false);
    expect(followsDesktopCalendar({ ...c, byDefault: false }, { work: true })).toBe(true);
  });

  it("takes each link once, trimmed, and names one without a name after its host", () => {
    expect(
      chosenLinks([
        { name: "Team", url: " https://t.example/a.ics " },
        { name: "Again", url: "https://t.example/a.ics" },
        { name: " ", url: "webcal://cal.example.org/x.ics" },
        { name: "Empty", url: "  " },
      ]),
    ).toEqual([
      { name: "Team", url: "https://t.example/a.ics" },
      { name: "cal.example.org", url: "webcal://cal.example.org/x.ics" },
    ]);
    expect(linkName("not a link")).toBe("Calendar");
  });
});
