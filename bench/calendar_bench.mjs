// parseCalendar on realistic work-calendar feeds of about 200, 2,000 and 20,000 events, beside
// the libraries a developer would otherwise reach for to get the same occurrences: ical.js with
// its recurrence iterator, and node-ical (rrule). A fixed now; milliseconds per feed.
//   node bench/calendar_bench.mjs BUILD_DIR
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const build = resolve(process.argv[2] ?? "build");
const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "ui");
// The reader as the interface has it, bundled into one module (esbuild, which Vite brings).
execFileSync(
  "npx",
  [
    "esbuild",
    "src/calendar.ts",
    "--bundle",
    "--format=esm",
    "--target=es2022",
    "--log-level=warning",
    `--outfile=${join(build, "bench-js", "calendar.js")}`,
  ],
  { cwd: ui },
);
const { parseCalendar } = await import(join(build, "bench-js", "calendar.js"));
const require = createRequire(join(ui, "package.json"));
const ICAL = require("ical.js");
const nodeIcal = require("node-ical");

const NOW = Date.UTC(2026, 5, 15, 9, 0);
const WINDOW = [NOW - 12 * 3600e3, NOW + 8 * 86400e3];
const ZONES = ["Europe/Berlin", "America/New_York", "W. Europe Standard Time", "Asia/Tokyo"];
const LINKS = [
  "https://us02web.zoom.us/j/8123456789?pwd=abc",
  "https://meet.google.com/abc-defg-hij",
  "https://teams.microsoft.com/l/meetup-join/19%3ameeting_x%40thread.v2/0",
  "Room 4.12",
];

function fold(line) {
  const out = [];
  for (let i = 0; i < line.length; i += 74) out.push((i ? " " : "") + line.slice(i, i + 74));
  return out.join("\r\n");
}
const stamp = (t) => new Date(t).toISOString().replace(/[-:]/g, "").slice(0, 15);

/** Weekly series with exceptions and overrides, one-off meetings, zones, folded lines, links. */
function feed(events) {
  const lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//bench//EN"];
  for (let i = 0; i < events; i++) {
    const zone = ZONES[i % ZONES.length];
    const start = NOW - (200 - (i % 300)) * 86400e3 + (i % 9) * 3600e3;
    const uid = `ev-${i}@bench`;
    const description = `Agenda for item ${i}\\nJoin: ${LINKS[i % LINKS.length]}\\n` + "Notes ".repeat(12);
    const ev = [
      "BEGIN:VEVENT",
      `UID:${uid}`,
      `DTSTAMP:20260101T000000Z`,
      `DTSTART;TZID=${zone}:${stamp(start)}`,
      `DTEND;TZID=${zone}:${stamp(start + 1800e3)}`,
      `SUMMARY:Meeting ${i}`,
      fold(`DESCRIPTION:${description}`),
    ];
    if (i % 3 !== 2) {
      ev.push("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=80");
      ev.push(`EXDATE;TZID=${zone}:${stamp(start + 14 * 86400e3)}`);
    }
    ev.push("END:VEVENT");
    lines.push(...ev);
    if (i % 3 === 0) {
      // an override moving one occurrence
      lines.push(
        "BEGIN:VEVENT",
        `UID:${uid}`,
        `RECURRENCE-ID;TZID=${zone}:${stamp(start + 7 * 86400e3)}`,
        `DTSTART;TZID=${zone}:${stamp(start + 7 * 86400e3 + 3600e3)}`,
        `DTEND;TZID=${zone}:${stamp(start + 7 * 86400e3 + 5400e3)}`,
        `SUMMARY:Meeting ${i} (moved)`,
        "END:VEVENT",
      );
    }
  }
  lines.push("END:VCALENDAR");
  return lines.join("\r\n");
}

function viaIcalJs(text) {
  const out = [];
  const comp = new ICAL.Component(ICAL.parse(text));
  for (const ve of comp.getAllSubcomponents("vevent")) {
    const ev = new ICAL.Event(ve);
    if (ev.isRecurrenceException()) continue;
    if (!ev.isRecurring()) {
      const t = ev.startDate.toJSDate().getTime();
      if (t <= WINDOW[1] && ev.endDate.toJSDate().getTime() >= WINDOW[0]) out.push(t);
      continue;
    }
    const it = ev.iterator();
    for (let next = it.next(), n = 0; next && n < 5000; next = it.next(), n++) {
      const t = next.toJSDate().getTime();
      if (t > WINDOW[1]) break;
      if (t >= WINDOW[0]) out.push(t);
    }
  }
  return out.length;
}

function viaNodeIcal(text) {
  let n = 0;
  for (const ev of Object.values(nodeIcal.sync.parseICS(text))) {
    if (ev.type !== "VEVENT") continue;
    if (ev.rrule) n += ev.rrule.between(new Date(WINDOW[0]), new Date(WINDOW[1]), true).length;
    else if (ev.start && ev.start.getTime() <= WINDOW[1] && ev.start.getTime() >= WINDOW[0]) n++;
  }
  return n;
}

function time(fn, text, runs) {
  if (runs > 1) fn(text); // warm up
  const t = [];
  for (let i = 0; i < runs; i++) {
    const s = performance.now();
    fn(text);
    t.push(performance.now() - s);
  }
  return t.sort((a, b) => a - b)[Math.floor(t.length / 2)];
}

console.log("parseCalendar beside ical.js and node-ical (median ms per feed, fixed now)");
console.log(
  `${"events".padStart(7)} ${"bytes".padStart(10)} ${"vorlin".padStart(9)} ${"ical.js".padStart(9)} ${"node-ical".padStart(10)}   faster than the faster peer`,
);
for (const events of [200, 2000, 20000]) {
  const text = feed(events);
  const runs = events >= 20000 ? 1 : 10; // the peers take seconds there
  const ours = time((t) => parseCalendar(t, NOW), text, runs);
  const ical = time(viaIcalJs, text, runs);
  const node = time(viaNodeIcal, text, runs);
  console.log(
    `${String(events).padStart(7)} ${String(text.length).padStart(10)} ${ours.toFixed(1).padStart(9)} ${ical.toFixed(1).padStart(9)} ${node.toFixed(1).padStart(10)}   ${(Math.min(ical, node) / ours).toFixed(1)}x`,
  );
}
console.log(`(occurrences found in the largest feed: vorlin ${parseCalendar(feed(20000), NOW).length})`);
