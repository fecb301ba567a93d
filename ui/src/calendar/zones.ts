// Time zones: the zone database through Intl, Windows' names, and the zones a file defines
// itself; wall-clock times to instants in any of them.
import { CODES, DAY, daysIn, weekday, wallKey, type Wall } from "./civil";
import { digits, parseLine, type Params, type Property } from "./lines";

export interface DateTimeValue extends Wall {
  zone: string | null; // "UTC", an IANA name, or null for floating (local) time
  allDay: boolean;
}

const WINDOWS_ZONES: Record<string, string> = {
  UTC: "UTC",
  "Coordinated Universal Time": "UTC",
  "GMT Standard Time": "Europe/London",
  "Greenwich Standard Time": "Atlantic/Reykjavik",
  "W. Europe Standard Time": "Europe/Berlin",
  "Central Europe Standard Time": "Europe/Budapest",
  "Central European Standard Time": "Europe/Warsaw",
  "Romance Standard Time": "Europe/Paris",
  "E. Europe Standard Time": "Europe/Chisinau",
  "FLE Standard Time": "Europe/Kiev",
  "GTB Standard Time": "Europe/Bucharest",
  "Israel Standard Time": "Asia/Jerusalem",
  "Jerusalem Standard Time": "Asia/Jerusalem",
  "Russian Standard Time": "Europe/Moscow",
  "Turkey Standard Time": "Europe/Istanbul",
  "Arabian Standard Time": "Asia/Dubai",
  "India Standard Time": "Asia/Kolkata",
  "China Standard Time": "Asia/Shanghai",
  "Singapore Standard Time": "Asia/Singapore",
  "Tokyo Standard Time": "Asia/Tokyo",
  "Korea Standard Time": "Asia/Seoul",
  "AUS Eastern Standard Time": "Australia/Sydney",
  "New Zealand Standard Time": "Pacific/Auckland",
  "Eastern Standard Time": "America/New_York",
  "Central Standard Time": "America/Chicago",
  "Mountain Standard Time": "America/Denver",
  "US Mountain Standard Time": "America/Phoenix",
  "Pacific Standard Time": "America/Los_Angeles",
  "Alaskan Standard Time": "America/Anchorage",
  "Hawaiian Standard Time": "Pacific/Honolulu",
  "Atlantic Standard Time": "America/Halifax",
  "E. South America Standard Time": "America/Sao_Paulo",
  "SA Pacific Standard Time": "America/Bogota",
  "South Africa Standard Time": "Africa/Johannesburg",
};

// --- time zones: one wall-clock reader per zone, kept ---------------------------------------

const readers = new Map<string, Intl.DateTimeFormat | null>();

function reader(zone: string): Intl.DateTimeFormat | null {
  let r = readers.get(zone);
  if (r === undefined) {
    try {
      r = new Intl.DateTimeFormat("en-US", {
        timeZone: zone,
        hourCycle: "h23",
        year: "numeric",
        month: "numeric",
        day: "numeric",
        hour: "numeric",
        minute: "numeric",
        second: "numeric",
      });
    } catch {
      r = null;
    }
    readers.set(zone, r);
  }
  return r;
}
// --- zones a calendar defines itself -------------------------------------------------------------
// Outlook and Exchange name zones by their display names ("(UTC+07:00) Bangkok, Hanoi, Jakarta")
// or by names of their own, and define each in the file's VTIMEZONE. Those that neither the table
// above nor the zone database know are read from there, or from the offset in the name.

/** One STANDARD or DAYLIGHT part of a VTIMEZONE: from when, by which yearly rule, which offset. */
interface Observance {
  start: Wall;
  offsetFrom: number;
  offsetTo: number;
  month: number; // of its yearly rule; 0 without one
  byday: { ord: number; wd: number }[];
  bymonthday: number[];
  until: number; // the rule's last year
}

const FILE_ZONE = "\u0001"; // the prefix of a file's own zones, never an IANA name
let fileZones = new Map<string, Observance[]>();
let zonesOfFile = new Map<string, string | null>(); // each TZID of the file read, as resolved

/** Reading a new file: its own zones, and none of the last file's. */
export function beginFile(text: string, lines: string[]): void {
  fileZones = text.includes("BEGIN:VTIMEZONE") ? readFileZones(lines) : new Map<string, Observance[]>();
  zonesOfFile = new Map();
}

function readUtcOffset(v: string | undefined): number | null {
  const m = /^([+-])(\d{2})(\d{2})(\d{2})?$/.exec((v ?? "").trim());
  if (!m) return null;
  const ms = ((Number(m[2]) * 60 + Number(m[3])) * 60 + Number(m[4] ?? 0)) * 1000;
  return m[1] === "-" ? -ms : ms;
}

/** The observances of each VTIMEZONE in the text, by TZID. */
function readFileZones(lines: string[]): Map<string, Observance[]> {
  const zones = new Map<string, Observance[]>();
  let tzid: string | null = null;
  let observances: Observance[] = [];
  let part: Property[] | null = null;
  for (const line of lines) {
    if (line === "BEGIN:VTIMEZONE") {
      tzid = null;
      observances = [];
    } else if (line === "END:VTIMEZONE") {
      if (tzid !== null && observances.length) zones.set(tzid, observances);
    } else if (line === "BEGIN:STANDARD" || line === "BEGIN:DAYLIGHT") {
      part = [];
    } else if (line === "END:STANDARD" || line === "END:DAYLIGHT") {
      if (part) {
        const get = (n: string) => part!.find((p) => p.name === n)?.value;
        const start = readDateTime(get("DTSTART") ?? "", {});
        const offsetTo = readUtcOffset(get("TZOFFSETTO"));
        if (start && offsetTo !== null) {
          const rule = Object.create(null) as Record<string, string>;
          for (const piece of (get("RRULE") ?? "").split(";")) {
            const eq = piece.indexOf("=");
            if (eq > 0) rule[piece.slice(0, eq).toUpperCase()] = piece.slice(eq + 1);
          }
          const month = rule.FREQ === "YEARLY" ? Number(rule.BYMONTH) : 0;
          observances.push({
            start,
            offsetFrom: readUtcOffset(get("TZOFFSETFROM")) ?? offsetTo,
            offsetTo,
            month: Number.isInteger(month) && month >= 1 && month <= 12 ? month : 0,
            byday: (rule.BYDAY ?? "")
              .split(",")
              .map((e) => /^([+-]?\d)?(SU|MO|TU|WE|TH|FR|SA)$/.exec(e.trim()))
              .filter((m): m is RegExpExecArray => !!m)
              .map((m) => ({ ord: Number(m[1] ?? 0), wd: CODES.indexOf(m[2]) })),
            bymonthday: (rule.BYMONTHDAY ?? "")
              .split(",")
              .map(Number)
              .filter((n) => Number.isInteger(n) && n !== 0),
            until: rule.UNTIL ? Number(rule.UNTIL.slice(0, 4)) || Infinity : Infinity,
          });
        }
      }
      part = null;
    } else if (part) {
      const p = parseLine(line);
      if (p) part.push(p);
    } else if (tzid === null && line.startsWith("TZID")) {
      const p = parseLine(line);
      if (p?.name === "TZID") tzid = p.value.trim();
    }
  }
  return zones;
}

/** Where an observance begins in year y (local time), if it begins then. */
function onsetIn(o: Observance, y: number): Wall | null {
  if (o.month === 0) return y === o.start.y ? o.start : null;
  if (y < o.start.y || y > o.until) return null;
  const n = daysIn(y, o.month);
  let d = 0;
  if (o.byday.length) {
    const { ord, wd } = o.byday[0];
    const days: number[] = [];
    for (let i = 1; i <= n; i++) if (weekday(y, o.month, i) === wd) days.push(i);
    d = ord < 0 ? days[days.length + ord] : days[Math.max(ord, 1) - 1];
  } else if (o.bymonthday.length) {
    const v = o.bymonthday[0];
    d = v > 0 ? v : n + v + 1;
  } else {
    d = o.start.d;
  }
  if (!d || d < 1 || d > n) return null;
  return { y, mo: o.month, d, h: o.start.h, mi: o.start.mi, s: o.start.s };
}

/** The offset of a file's zone at a wall-clock time: that of the latest observance begun by then. */
function fileZoneOffset(observances: Observance[], w: Wall): number {
  const key = wallKey(w);
  let best: { key: number; offset: number } | null = null;
  let earliest: { key: number; offset: number } | null = null;
  for (const o of observances) {
    for (const y of [w.y - 1, w.y]) {
      const onset = onsetIn(o, y);
      if (!onset) continue;
      const k = wallKey(onset);
      if (k <= key && (!best || k > best.key)) best = { key: k, offset: o.offsetTo };
      if (!earliest || k < earliest.key) earliest = { key: k, offset: o.offsetFrom };
    }
    // A zone without yearly rules keeps its last observance's offset for good.
    if (o.month === 0 && wallKey(o.start) <= key && (!best || wallKey(o.start) > best.key)) {
      best = { key: wallKey(o.start), offset: o.offsetTo };
    }
  }
  return (best ?? earliest ?? { offset: 0 }).offset;
}

export function resolveZone(tzid: string | undefined): string | null {
  if (tzid === undefined) return null;
  const name = tzid.replace(/^\/+/, "").trim();
  // Own names only: "toString" or "__proto__" is no zone, whatever every object inherits.
  if (Object.hasOwn(WINDOWS_ZONES, name)) return WINDOWS_ZONES[name];
  if (name && reader(name)) return name;
  if (fileZones.has(tzid.trim())) return FILE_ZONE + tzid.trim();
  // Globally unique names carry a vendor's prefix before the zone's own name:
  // "/freeassociation.sourceforge.net/Tzfile/Europe/Berlin" (libical), "/mozilla.org/20070129_1/…".
  const parts = name.split("/");
  for (let i = 1; i < parts.length - 1; i++) {
    const rest = parts.slice(i).join("/");
    if (reader(rest)) return rest;
  }
  // "(UTC+07:00) Bangkok, Hanoi, Jakarta", "GMT +0100 (Standard)", "UTC-05:00"
  const m = /^\(?(?:UTC|GMT)\s*([+-])(\d{1,2}):?(\d{2})?\)?/.exec(name);
  if (m) {
    const minutes = Number(m[2]) * 60 + Number(m[3] ?? 0);
    if (minutes <= 14 * 60) {
      const offset = (m[1] === "-" ? -minutes : minutes) * 60_000;
      const fixed = `\u0002${offset}`; // a name no TZID has
      if (!fileZones.has(fixed)) {
        const zero = { y: 1, mo: 1, d: 1, h: 0, mi: 0, s: 0 };
        fileZones.set(fixed, [
          { start: zero, offsetFrom: offset, offsetTo: offset, month: 0, byday: [], bymonthday: [], until: Infinity },
        ]);
      }
      return FILE_ZONE + fixed;
    }
  }
  return null;
}

// Offsets per zone and UTC day: a day whose two ends agree has no transition inside, so one
// reading serves every instant of it. Only the few transition days are read instant by instant.
const dayOffsets = new Map<string, Map<number, number>>();

function zoneOffset(instant: number, zone: string): number {
  if (zone === "UTC") return 0;
  let days = dayOffsets.get(zone);
  if (!days) dayOffsets.set(zone, (days = new Map<number, number>()));
  const day = Math.floor(instant / DAY);
  let cached = days.get(day);
  if (cached === undefined) {
    const a = readOffset(day * DAY, zone);
    const b = readOffset(day * DAY + DAY - 1000, zone);
    cached = a === b ? a : NaN;
    days.set(day, cached);
  }
  return Number.isNaN(cached) ? readOffset(instant, zone) : cached;
}

function readOffset(instant: number, zone: string): number {
  const f: Record<string, number> = {};
  for (const p of reader(zone)!.formatToParts(instant)) f[p.type] = Number(p.value);
  const asUtc = Date.UTC(f.year, f.month - 1, f.day, f.hour === 24 ? 0 : f.hour, f.minute, f.second);
  return asUtc - Math.floor(instant / 1000) * 1000;
}

export function wallToInstant(w: Wall, zone: string | null): number {
  if (zone === null) return new Date(w.y, w.mo - 1, w.d, w.h, w.mi, w.s).getTime();
  const n = Date.UTC(w.y, w.mo - 1, w.d, w.h, w.mi, w.s);
  if (zone === "UTC") return n;
  if (zone.startsWith(FILE_ZONE)) {
    const observances = fileZones.get(zone.slice(FILE_ZONE.length));
    return observances ? n - fileZoneOffset(observances, w) : new Date(w.y, w.mo - 1, w.d, w.h, w.mi, w.s).getTime();
  }
  const s = n - zoneOffset(n, zone);
  return n - zoneOffset(s, zone);
}

/** YYYYMMDD, or YYYYMMDDTHHMMSS with an optional Z. */
export function readDateTime(value: string, params: Params): DateTimeValue | null {
  const v = value.trim();
  const y = digits(v, 0, 4),
    mo = digits(v, 4, 2),
    d = digits(v, 6, 2);
  if (y < 0 || mo < 0 || d < 0) return null;
  if (v.length === 8) return { y, mo, d, h: 0, mi: 0, s: 0, zone: null, allDay: true };
  const utc = v.length === 16 && v.charCodeAt(15) === 90; // "Z"
  if ((v.length !== 15 && !utc) || v.charCodeAt(8) !== 84) return null; // "T"
  const h = digits(v, 9, 2),
    mi = digits(v, 11, 2),
    s = digits(v, 13, 2);
  if (h < 0 || mi < 0 || s < 0) return null;
  let zone: string | null = "UTC";
  if (!utc && params.TZID === undefined) zone = null;
  else if (!utc) {
    zone = zonesOfFile.get(params.TZID!) ?? null;
    if (zone === null && !zonesOfFile.has(params.TZID!))
      zonesOfFile.set(params.TZID!, (zone = resolveZone(params.TZID)));
  }
  return { y, mo, d, h, mi, s, zone, allDay: false };
}
