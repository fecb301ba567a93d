// The reader beside ical.js over calendar files from other projects (tests/calendars/, with their
// sources): every difference in what either shows is listed below with its reason, or fails.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import ICAL from "ical.js";
import { describe, expect, it } from "vitest";
import { parseCalendar } from "../src/calendar";

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const folder = join(__dirname, "calendars");
const files = readdirSync(folder).filter((f) => f.endsWith(".ics"));

/** What ical.js shows in the same window: starts of the occurrences that overlap it. */
function peerStarts(text: string, now: number, days: number): number[] {
  const windowStart = now - 12 * HOUR;
  const windowEnd = now + days * DAY;
  // A stream of several calendar objects parses to a list of them.
  const parsed = ICAL.parse(text);
  const roots: ICAL.Component[] = (typeof parsed[0] === "string" ? [parsed] : parsed).map(
    (j: unknown[]) => new ICAL.Component(j),
  );
  for (const tz of roots.flatMap((r) => r.getAllSubcomponents("vtimezone"))) {
    if (tz.getFirstPropertyValue("tzid")) ICAL.TimezoneService.register(tz);
  }
  const events: ICAL.Event[] = roots.flatMap((r) => r.getAllSubcomponents("vevent")).map((c) => new ICAL.Event(c));
  const masters = events.filter((e) => !e.isRecurrenceException());
  for (const e of events) {
    if (!e.isRecurrenceException()) continue;
    const master = masters.find((m) => m.uid === e.uid);
    if (master) master.relateException(e);
  }
  const out: number[] = [];
  const keep = (start: number, end: number) => {
    if (Math.max(end, start) >= windowStart && start <= windowEnd) out.push(start);
  };
  for (const e of masters) {
    if (String(e.component.getFirstPropertyValue("status") ?? "").toUpperCase() === "CANCELLED") continue;
    if (!e.isRecurring()) {
      keep(e.startDate.toJSDate().getTime(), e.endDate.toJSDate().getTime());
      continue;
    }
    const it = e.iterator();
    for (let i = 0, step = it.next(); step && i < 200_000; i++, step = it.next()) {
      // An RDATE with a period comes as the period: its start is the occurrence.
      const next = step instanceof ICAL.Period ? step.start : step;
      if (next.toJSDate().getTime() > windowEnd + 2 * DAY) break;
      const d = e.getOccurrenceDetails(next);
      keep(d.startDate.toJSDate().getTime(), d.endDate.toJSDate().getTime());
    }
  }
  return [...new Set(out)].sort((a, b) => a - b);
}

const iso = (t: number) => new Date(t).toISOString();

/** Differences that are understood: which side shows an occurrence the other does not, and why. */
const KNOWN: Record<string, { ours?: string[]; peer?: string[]; why: string }> = {
  "pyical-issue_156_RDATE_with_PERIOD_TZID_khal.ics": {
    ours: ["2018-03-27T13:00:00.000Z", "2018-04-03T13:00:00.000Z"],
    why:
      "an occurrence (RECURRENCE-ID, THISANDFUTURE) whose series is not in the file, as khal writes a split " +
      "series: the reader shows it as an event of its own with its weekly RDATEs; the comparison's ical.js " +
      "side only places occurrences relative to their series and shows none",
  },
  "pyical-issue_313_globally_unique_tzid.ics": {
    ours: ["2020-04-26T12:00:00.000Z", "2020-04-26T17:00:00.000Z", "2020-04-26T18:00:00.000Z"],
    peer: ["2020-04-26T14:00:00.000Z"],
    why:
      "libical's and Lightning's globally unique TZIDs (a vendor prefix before the zone's name, no VTIMEZONE): " +
      "ical.js reads them as floating times; the reader finds Europe/Berlin, America/New_York and " +
      "America/Argentina/Buenos_Aires in them",
  },
};

describe("the reader beside ical.js", () => {
  it.each(files)("%s", (file) => {
    const text = readFileSync(join(folder, file), "utf8");
    // Look where the file's events are, and again years later for series without an end.
    const first = Math.min(...parseCalendar(text, 0, 365 * 80).map((m) => m.start));
    const moments = [first + HOUR, first + 3 * DAY, Date.parse("2026-01-05T08:00:00Z")];
    const diffs: string[] = [];
    for (const now of moments.filter(Number.isFinite)) {
      const ours = new Set(parseCalendar(text, now, 8).map((m) => iso(m.start)));
      const peer = new Set(peerStarts(text, now, 8).map(iso));
      for (const t of ours) if (!peer.has(t)) diffs.push(`ours ${t}`);
      for (const t of peer) if (!ours.has(t)) diffs.push(`peer ${t}`);
    }
    const known = KNOWN[file];
    const expected = [...(known?.ours ?? []).map((t) => `ours ${t}`), ...(known?.peer ?? []).map((t) => `peer ${t}`)];
    expect([...new Set(diffs)].sort()).toEqual(expected.sort());
  });
});
