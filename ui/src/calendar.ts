// The iCalendar reader: calendar text in, the meetings that matter now out. A pure function of
// the text, the current time and the machine's time zone; it never throws, and leaves out what it
// cannot read.

export interface Meeting {
  uid: string;
  title: string;
  start: number;
  end: number;
  allDay: boolean;
  joinUrl: string | null;
  joinKind: "Zoom" | "Meet" | "Teams" | "Webex" | null;
}

/** The parameters the reader uses; the others are passed over. */
interface Params {
  TZID?: string;
  RANGE?: string;
}

/** A property with the parameters the reader uses. */
interface Property extends Params {
  name: string;
  value: string;
}

interface Wall {
  y: number;
  mo: number;
  d: number;
  h: number;
  mi: number;
  s: number;
}

interface DateTimeValue extends Wall {
  zone: string | null; // "UTC", an IANA name, or null for floating (local) time
  allDay: boolean;
}

const HOUR = 3_600_000;
const DAY = 24 * HOUR;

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

const wallKey = (w: Wall) => daysFromCivil(w.y, w.mo, w.d) * 86_400 + w.h * 3600 + w.mi * 60 + w.s;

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

// --- lines, properties, values ----------------------------------------------------------------

/** The file's lines, each folded line joined to the one it continues. */
function unfold(text: string): string[] {
  return text.replace(/\r?\n[ \t]/g, "").split(/\r?\n/);
}

/** The line's property, or null for a line that is none or (with `only`) one of another name. */
function parseLine(line: string, only?: Set<string>): Property | null {
  let colon = line.indexOf(":");
  if (colon < 0) return null;
  if (only) {
    const semi = line.indexOf(";");
    const name = line.slice(0, semi >= 0 && semi < colon ? semi : colon);
    if (!only.has(name) && !only.has(name.toUpperCase())) return null;
  }
  if (line.lastIndexOf('"', colon) >= 0) {
    // A quoted parameter value may hold colons: find the first one outside quotes.
    let quoted = false;
    colon = -1;
    for (let i = 0; i < line.length; i++) {
      const c = line.charCodeAt(i);
      if (c === 34) quoted = !quoted;
      else if (c === 58 && !quoted) {
        colon = i;
        break;
      }
    }
    if (colon < 0) return null;
  }
  const head = line.slice(0, colon);
  const value = line.slice(colon + 1);
  if (head.indexOf(";") < 0) return { name: head.toUpperCase(), value, TZID: undefined, RANGE: undefined };
  // NAME;KEY=VALUE;KEY="VALUE": only the keys the reader uses are kept.
  const p: Property = { name: "", value, TZID: undefined, RANGE: undefined };
  const nameEnd = head.indexOf(";");
  for (let at = nameEnd; at >= 0;) {
    const next = head.indexOf(";", at + 1);
    const end = next < 0 ? head.length : next;
    const eq = head.indexOf("=", at + 1);
    if (eq > at + 1 && eq < end) {
      const key = head.slice(at + 1, eq).toUpperCase();
      if (key === "TZID" || key === "RANGE") {
        // A quoted value loses its quotes.
        const from = head.charCodeAt(eq + 1) === 34 ? eq + 2 : eq + 1;
        const to = end > from && head.charCodeAt(end - 1) === 34 ? end - 1 : end;
        p[key] = head.slice(from, to);
      }
    }
    at = next;
  }
  p.name = head.slice(0, nameEnd).toUpperCase();
  return p;
}

function unescapeText(v: string): string {
  return v.replace(/\\([nN\\,;])/g, (_, c: string) => (c === "n" || c === "N" ? "\n" : c));
}

/** The number written by the digits at [from, from + n) of `v`, or -1 where one is not a digit. */
function digits(v: string, from: number, n: number): number {
  let x = 0;
  for (let i = from; i < from + n; i++) {
    const c = v.charCodeAt(i) - 48;
    if (!(c >= 0 && c <= 9)) return -1;
    x = x * 10 + c;
  }
  return x;
}

/** YYYYMMDD, or YYYYMMDDTHHMMSS with an optional Z. */
function readDateTime(value: string, params: Params): DateTimeValue | null {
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

// --- join links -------------------------------------------------------------------------------

const REST = String.raw`[^\s"<>\\]+`;
const JOIN_KINDS: [Meeting["joinKind"], RegExp][] = [
  // Zoom's meeting hosts, subdomains allowed, but never a look-alike that merely starts so.
  ["Zoom", new RegExp(String.raw`https://(?:[a-z0-9_-]+\.)*(?:zoom|zoomgov)\.(?:us|com)/(?:j|my|w|s)/${REST}`, "i")],
  ["Meet", /https:\/\/meet\.google\.com\/[a-z]{3,4}-[a-z]{4}-[a-z]{3}(?![a-z])/i],
  ["Teams", new RegExp(String.raw`https://teams\.(?:microsoft|live)\.com/(?:l/meetup-join/|meet/)${REST}`, "i")],
  ["Webex", new RegExp(String.raw`https://[a-z0-9_-]+\.webex\.com/${REST}`, "i")],
];
const LINK_PROPS = [
  "URL",
  "LOCATION",
  "DESCRIPTION",
  "X-GOOGLE-CONFERENCE",
  "X-MICROSOFT-SKYPETEAMSMEETINGURL",
  "X-MICROSOFT-ONLINEMEETINGCONFLINK",
];

/** The properties of an event that the reader uses: the others (attendees, alarms' texts, stamps)
 * are passed over unparsed. */
const EVENT_PROPS = new Set([
  "UID",
  "DTSTART",
  "DTEND",
  "DURATION",
  "RRULE",
  "RDATE",
  "EXDATE",
  "RECURRENCE-ID",
  "SEQUENCE",
  "STATUS",
  "SUMMARY",
  ...LINK_PROPS,
]);

function findJoinLink(props: Property[]): { joinUrl: string | null; joinKind: Meeting["joinKind"] } {
  // The properties' texts in the order of LINK_PROPS (the first link found wins), each name's in
  // the file's order.
  const texts: string[][] = LINK_PROPS.map(() => []);
  for (let i = 0; i < props.length; i++) {
    const at = LINK_PROPS.indexOf(props[i].name);
    if (at >= 0) texts[at].push(unescapeText(props[i].value));
  }
  const text = texts.flat().join("\n");
  for (const [kind, re] of JOIN_KINDS) {
    const m = re.exec(text);
    if (m) return { joinUrl: m[0].replace(/[).,;>\]]+$/, ""), joinKind: kind };
  }
  return { joinUrl: null, joinKind: null };
}

// --- calendar arithmetic on wall-clock fields ---------------------------------------------------

// Calendar dates to and from days since 1970-01-01, without Date objects (Hinnant's algorithm).
function daysFromCivil(y: number, m: number, d: number): number {
  y -= m <= 2 ? 1 : 0;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

function civilFromDays(z: number): [number, number, number] {
  z += 719468;
  const era = Math.floor(z / 146097);
  const doe = z - era * 146097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const d = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const m = mp + (mp < 10 ? 3 : -9);
  return [yoe + era * 400 + (m <= 2 ? 1 : 0), m, d];
}

const LAST_DAY = daysFromCivil(9999, 12, 31); // the last a calendar can hold
const daysIn = (y: number, mo: number) => new Date(Date.UTC(y, mo, 0)).getUTCDate();
const weekday = (y: number, mo: number, d: number) => (((daysFromCivil(y, mo, d) + 4) % 7) + 7) % 7; // 0 = Sunday
const CODES = ["SU", "MO", "TU", "WE", "TH", "FR", "SA"];

// --- recurrence rules -----------------------------------------------------------------------------

/** The most periods (days, weeks, months or years) one rule is walked through. */
const MAX_PERIODS = 100_000;

interface Rule {
  /** COUNT, or Infinity; a COUNT below 1 is read as absent, as an INTERVAL below 1 is read as 1. */
  count: number;
  /** The dates of period k of the series in order, before DTSTART, UNTIL and COUNT are applied;
   * null once past the last year a calendar can hold. */
  dates(k: number): Wall[] | null;
  /** When period k begins. */
  periodStart(k: number): number;
  /** A period that begins before `instant`, close to it: where a series without a count is
   * picked up, however long ago it started. */
  periodNear(instant: number): number;
  /** How many dates every period after the first has, where that never varies (DAILY and WEEKLY
   * without the parts that drop dates): a count then skips whole periods long before the window. */
  fixed?: number;
}

function readRule(parts: Record<string, string>, start: Wall, zone: string | null): Rule | null {
  const freq = parts.FREQ;
  if (freq !== "DAILY" && freq !== "WEEKLY" && freq !== "MONTHLY" && freq !== "YEARLY") return null;
  const interval = Math.max(1, Math.floor(Number(parts.INTERVAL ?? 1)) || 1);
  const countValue = Math.floor(Number(parts.COUNT));
  const count = parts.COUNT !== undefined && countValue >= 1 ? countValue : Infinity;
  const list = (name: string): string[] =>
    parts[name] === undefined
      ? []
      : parts[name]
          .split(",")
          .map((e) => e.trim())
          .filter(Boolean);
  const ints = (name: string, max: number): number[] =>
    list(name)
      .map(Number)
      .filter((n) => Number.isInteger(n) && n !== 0 && Math.abs(n) <= max);
  const byday = list("BYDAY")
    .map((e) => /^([+-]?\d{1,3})?(SU|MO|TU|WE|TH|FR|SA)$/.exec(e))
    .filter((m): m is RegExpExecArray => !!m)
    .map((m) => ({ ord: Number(m[1] ?? 0), wd: CODES.indexOf(m[2]) }));
  const bymonth = ints("BYMONTH", 12).filter((n) => n > 0);
  const bymonthday = ints("BYMONTHDAY", 31);
  const bysetpos = ints("BYSETPOS", 366);
  const weekdays = new Set(byday.map((b) => b.wd));
  const time = { h: start.h, mi: start.mi, s: start.s };
  const startDay = daysFromCivil(start.y, start.mo, start.d);
  const startWeekday = weekday(start.y, start.mo, start.d);
  const at = (day: number): Wall => {
    const [y, mo, d] = civilFromDays(day);
    return { y, mo, d, h: time.h, mi: time.mi, s: time.s };
  };
  const instant = (w: Wall) => wallToInstant(w, zone);
  const dayOf = (t: number) => Math.floor(t / DAY);
  const monthOk = (mo: number) => bymonth.length === 0 || bymonth.includes(mo);
  const monthDayOk = (y: number, mo: number, d: number) =>
    bymonthday.length === 0 || bymonthday.some((v) => (v > 0 ? v : daysIn(y, mo) + v + 1) === d);
  const setPositions = (dates: Wall[]): Wall[] => {
    if (bysetpos.length === 0 || dates.length === 0) return dates;
    const picked = new Set<number>();
    for (const p of bysetpos) {
      const i = p > 0 ? p - 1 : dates.length + p;
      if (i >= 0 && i < dates.length) picked.add(i);
    }
    return [...picked].sort((a, b) => a - b).map((i) => dates[i]);
  };
  // The days of one month that BYDAY (ordinals count within the month) and BYMONTHDAY choose;
  // BYMONTHDAY narrows BYDAY. Without either, the start's day where the month has it.
  const monthDays = (y: number, mo: number, plain: number | null): number[] => {
    const n = daysIn(y, mo);
    let days: number[];
    if (byday.length) {
      const chosen = new Set<number>();
      for (const b of byday) {
        const dates: number[] = [];
        for (let d = 1; d <= n; d++) if (weekday(y, mo, d) === b.wd) dates.push(d);
        if (b.ord === 0) dates.forEach((d) => chosen.add(d));
        else if (b.ord > 0 && b.ord <= dates.length) chosen.add(dates[b.ord - 1]);
        else if (b.ord < 0 && -b.ord <= dates.length) chosen.add(dates[dates.length + b.ord]);
      }
      days = [...chosen].filter((d) => monthDayOk(y, mo, d));
    } else if (bymonthday.length) {
      days = bymonthday.map((v) => (v > 0 ? v : n + v + 1)).filter((d) => d >= 1 && d <= n);
    } else {
      days = plain !== null && plain <= n ? [plain] : [];
    }
    return [...new Set(days)].sort((a, b) => a - b);
  };
  const monthAt = (k: number): [number, number] => {
    const months = start.mo - 1 + k * interval;
    return [start.y + Math.floor(months / 12), (months % 12) + 1];
  };

  switch (freq) {
    case "DAILY":
      return {
        count,
        dates(k) {
          const w = at(startDay + k * interval);
          if (w.y > 9999) return null;
          const keep =
            (weekdays.size === 0 || weekdays.has(weekday(w.y, w.mo, w.d))) &&
            monthOk(w.mo) &&
            monthDayOk(w.y, w.mo, w.d);
          return keep ? [w] : [];
        },
        periodStart: (k) => instant(at(startDay + k * interval)),
        periodNear: (t) => Math.max(0, Math.floor((dayOf(t) - startDay) / interval) - 1),
        fixed: weekdays.size === 0 && bymonth.length === 0 && bymonthday.length === 0 ? 1 : undefined,
      };
    case "WEEKLY": {
      const monday = startDay - ((startWeekday + 6) % 7);
      const offsets = [...(weekdays.size ? weekdays : [startWeekday])].map((d) => (d + 6) % 7).sort((a, b) => a - b);
      return {
        count,
        dates(k) {
          const first = monday + k * 7 * interval;
          if (first > LAST_DAY) return null;
          const dates = offsets.map((o) => at(first + o));
          return setPositions(bymonth.length ? dates.filter((w) => monthOk(w.mo)) : dates);
        },
        periodStart: (k) => instant(at(monday + k * 7 * interval)),
        periodNear: (t) => Math.max(0, Math.floor((dayOf(t) - monday) / (7 * interval)) - 1),
        fixed: bymonth.length === 0 && bysetpos.length === 0 ? offsets.length : undefined,
      };
    }
    case "MONTHLY":
      return {
        count,
        dates(k) {
          const [y, mo] = monthAt(k);
          if (y > 9999) return null;
          if (!monthOk(mo)) return [];
          return setPositions(monthDays(y, mo, start.d).map((d) => ({ y, mo, d, ...time })));
        },
        periodStart: (k) => {
          const [y, mo] = monthAt(k);
          return instant({ y, mo, d: 1, ...time });
        },
        periodNear: (t) => {
          const [y, mo] = civilFromDays(dayOf(t));
          return Math.max(0, Math.floor(((y - start.y) * 12 + mo - start.mo) / interval) - 1);
        },
      };
    default: {
      // YEARLY: the months of BYMONTH (or the start's), their days as for MONTHLY; BYDAY without
      // BYMONTH counts its ordinals within the whole year.
      const months = bymonth.length ? [...bymonth].sort((a, b) => a - b) : [start.mo];
      const plain = byday.length || bymonthday.length ? null : start.d;
      return {
        count,
        dates(k) {
          const y = start.y + k * interval;
          if (y > 9999) return null;
          const dates: Wall[] = [];
          if (byday.length && !bymonth.length) {
            const first = daysFromCivil(y, 1, 1);
            const last = daysFromCivil(y, 12, 31);
            const chosen = new Set<number>();
            for (const b of byday) {
              const days: number[] = [];
              for (let day = first; day <= last; day++) if ((((day + 4) % 7) + 7) % 7 === b.wd) days.push(day);
              if (b.ord === 0) days.forEach((d) => chosen.add(d));
              else if (b.ord > 0 && b.ord <= days.length) chosen.add(days[b.ord - 1]);
              else if (b.ord < 0 && -b.ord <= days.length) chosen.add(days[days.length + b.ord]);
            }
            for (const day of [...chosen].sort((a, b) => a - b)) {
              const w = at(day);
              if (monthDayOk(w.y, w.mo, w.d)) dates.push(w);
            }
          } else {
            for (const mo of months) for (const d of monthDays(y, mo, plain)) dates.push({ y, mo, d, ...time });
          }
          return setPositions(dates);
        },
        periodStart: (k) => instant({ y: start.y + k * interval, mo: 1, d: 1, ...time }),
        periodNear: (t) => {
          const [y] = civilFromDays(dayOf(t));
          return Math.max(0, Math.floor((y - start.y) / interval) - 1);
        },
      };
    }
  }
}

// --- the reader ---------------------------------------------------------------------------------

/** An override with RANGE=THISANDFUTURE: what it changes in every later occurrence. */
const NONE: ReadonlySet<number> = new Set<number>(); // no instants

interface VEvent {
  props: Property[];
  firsts: Map<string, Property>;
}

interface Future {
  from: number;
  shift: number;
  duration: number;
  title: string;
  link: { joinUrl: string | null; joinKind: Meeting["joinKind"] };
  cancelled: boolean;
}

function randomUid(): string {
  return Math.random().toString(36).slice(2) + Math.random().toString(36).slice(2);
}

export function parseCalendar(text: string, now: number = Date.now(), daysAhead = 8): Meeting[] {
  try {
    return readCalendar(String(text ?? ""), now, daysAhead);
  } catch {
    return [];
  }
}

/** The reader without its safety net, for the tests: a throw here would lose every meeting. */
export function readCalendar(text: string, now: number, daysAhead: number): Meeting[] {
  // Events: each one's properties, and the first of each name (looked up many times below).
  const events: VEvent[] = [];
  let open: VEvent | null = null;
  let depth = 0;
  const lines = unfold(text);
  fileZones = text.includes("BEGIN:VTIMEZONE") ? readFileZones(lines) : new Map<string, Observance[]>();
  zonesOfFile = new Map();
  // Index loops here and below: the reader mostly runs before the engine has optimised it.
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line === "BEGIN:VEVENT") {
      open = { props: [], firsts: new Map() };
      depth = 0;
    } else if (line === "END:VEVENT") {
      if (open) events.push(open);
      open = null;
    } else if (open) {
      if (line.startsWith("BEGIN:")) depth++;
      else if (line.startsWith("END:")) depth--;
      else if (depth === 0) {
        const p = parseLine(line, EVENT_PROPS);
        if (p) {
          open.props.push(p);
          if (!open.firsts.has(p.name)) open.firsts.set(p.name, p);
        }
      }
    }
  }

  const windowStart = now - 12 * HOUR;
  const windowEnd = now + daysAhead * DAY;
  const first = (ev: VEvent, name: string) => ev.firsts.get(name);
  const instantOf = (p: Property) => {
    const v = readDateTime(p.value, p);
    return v ? wallToInstant(v, v.zone) : null;
  };

  const titleOf = (ev: VEvent) => unescapeText(first(ev, "SUMMARY")?.value ?? "").trim() || "Untitled meeting";
  const timingOf = (ev: VEvent) => {
    const dtstart = first(ev, "DTSTART");
    const start = dtstart ? readDateTime(dtstart.value, dtstart) : null;
    if (!start) return null;
    const startAt = wallToInstant(start, start.zone);
    let duration: number;
    const dtend = first(ev, "DTEND");
    const end = dtend ? readDateTime(dtend.value, dtend) : null;
    if (end) {
      duration = wallToInstant(end, end.zone) - startAt;
    } else {
      duration = start.allDay ? DAY : 30 * 60_000;
      const dur = first(ev, "DURATION");
      const m = dur ? /P(?:(\d*)D)?(?:T(?:(\d*)H)?(?:(\d*)M)?)?/.exec(dur.value) : null;
      if (m) duration = ((Number(m[1] || 0) * 24 + Number(m[2] || 0)) * 60 + Number(m[3] || 0)) * 60_000;
    }
    return { start, startAt, duration };
  };

  // One version of each event: where a series or one of its occurrences comes more than once
  // (merged calendars, invitations by mail), the highest SEQUENCE, and of equals the later one.
  const versions = new Map<string, { ev: VEvent; sequence: number }>();
  const kept: VEvent[] = [];
  for (let i = 0; i < events.length; i++) {
    const ev = events[i];
    const uid = first(ev, "UID")?.value;
    if (uid === undefined) {
      kept.push(ev);
      continue;
    }
    const rid = first(ev, "RECURRENCE-ID");
    const key = `${uid}\u0000${rid ? (instantOf(rid) ?? rid.value) : ""}`;
    const sequence = Number(first(ev, "SEQUENCE")?.value) || 0;
    const known = versions.get(key);
    if (!known || sequence >= known.sequence) versions.set(key, { ev, sequence });
  }
  for (const { ev } of versions.values()) kept.push(ev);

  // Overridden instants per UID, and the overrides that change the rest of their series too.
  const overridden = new Map<string, Set<number>>();
  const futures = new Map<string, Future[]>();
  for (const ev of kept) {
    const rid = first(ev, "RECURRENCE-ID");
    if (!rid) continue;
    const t = instantOf(rid);
    if (t === null) continue;
    const uid = first(ev, "UID")?.value ?? "";
    if (!overridden.has(uid)) overridden.set(uid, new Set());
    overridden.get(uid)!.add(t);
    if (rid.RANGE?.toUpperCase() === "THISANDFUTURE") {
      const timing = timingOf(ev);
      if (!timing) continue;
      if (!futures.has(uid)) futures.set(uid, []);
      futures.get(uid)!.push({
        from: t,
        shift: timing.startAt - t,
        duration: timing.duration,
        title: titleOf(ev),
        link: findJoinLink(ev.props),
        cancelled: first(ev, "STATUS")?.value.toUpperCase() === "CANCELLED",
      });
    }
  }
  for (const list of futures.values()) list.sort((a, b) => a.from - b.from);

  // An occurrence whose series is not in the file (an invitation to one meeting of a series,
  // khal's split series) stands as an event of its own, with its own RRULE and RDATEs.
  const masters = new Set<string>();
  for (const ev of kept) if (!first(ev, "RECURRENCE-ID")) masters.add(first(ev, "UID")?.value ?? "");

  const out: Meeting[] = [];
  for (let k = 0; k < kept.length; k++) {
    const ev = kept[k];
    if (first(ev, "STATUS")?.value.toUpperCase() === "CANCELLED") continue;
    const timing = timingOf(ev);
    if (!timing) continue;
    const { start, startAt, duration } = timing;
    const zone = start.zone;

    const uidProp = first(ev, "UID");
    const uid = uidProp ? uidProp.value : randomUid();
    // A negative duration (DTEND before DTSTART) is shown as none: the start decides.
    const inWindow = (t: number, d: number) => t + Math.max(d, 0) >= windowStart && t <= windowEnd;
    // Title and link are read only for an event that shows: most of a feed lies outside the window.
    let own: Future | null = null;
    const ownVersion = (): Future =>
      (own ??= {
        from: -Infinity,
        shift: 0,
        duration,
        title: titleOf(ev),
        link: findJoinLink(ev.props),
        cancelled: false,
      });
    const series = futures.get(uidProp ? uidProp.value : "") ?? [];
    // An occurrence as the series has it then: moved and changed by the latest override before
    // it that applies to the rest of the series.
    const show = (at: number, version: Future | null) => {
      const d = version ? version.duration : duration;
      if (version?.cancelled || !inWindow(at, d)) return;
      const v = version ?? ownVersion();
      const { joinUrl, joinKind } = v.link;
      out.push({ uid, title: v.title, start: at, end: at + Math.max(d, 0), allDay: start.allDay, joinUrl, joinKind });
    };
    const add = (t: number) => {
      let v: Future | null = null;
      for (let i = 0; i < series.length; i++) if (series[i].from < t) v = series[i];
      show(t + (v ? v.shift : 0), v);
    };

    const over = overridden.get(uidProp ? uidProp.value : "") ?? NONE;
    const rdates = (exclude: ReadonlySet<number>) => {
      for (let i = 0; i < ev.props.length; i++) {
        const p = ev.props[i];
        if (p.name !== "RDATE") continue;
        for (const raw of p.value.split(",")) {
          const v = readDateTime(raw.split("/")[0], p);
          if (!v) continue;
          const t = wallToInstant(v, v.zone ?? (v.allDay ? null : zone));
          if (!exclude.has(t) && !over.has(t)) add(t);
        }
      }
    };

    const rrule = first(ev, "RRULE");
    const hasRid = !!first(ev, "RECURRENCE-ID") && masters.has(uidProp?.value ?? "");
    if (!rrule || hasRid) {
      if (hasRid) {
        show(startAt, null); // an override stands as it is written
      } else {
        add(startAt);
        rdates(NONE);
      }
      continue;
    }

    const parts = Object.create(null) as Record<string, string>;
    for (const piece of rrule.value.split(";")) {
      const eq = piece.indexOf("=");
      if (eq > 0 && eq < piece.length - 1) parts[piece.slice(0, eq).toUpperCase()] = piece.slice(eq + 1);
    }
    let until = Infinity;
    if (parts.UNTIL !== undefined) {
      const u = readDateTime(parts.UNTIL, {});
      if (u) until = u.zone === "UTC" ? wallToInstant(u, "UTC") : wallToInstant(u, zone);
    }
    const exdates = new Set<number>();
    const exdays = new Set<number>(); // a date alone excludes that day's occurrence of a timed series
    for (let i = 0; i < ev.props.length; i++) {
      const p = ev.props[i];
      if (p.name !== "EXDATE") continue;
      for (const raw of p.value.split(",")) {
        const v = readDateTime(raw, p);
        if (v) exdates.add(wallToInstant(v, v.zone));
        if (v?.allDay && !start.allDay) exdays.add(daysFromCivil(v.y, v.mo, v.d));
      }
    }
    const rule = readRule(parts, start, zone);
    if (!rule) {
      add(startAt);
      rdates(exdates);
      continue;
    }

    // Without a count, the series is picked up shortly before the window; with one, it is
    // counted from its start, period by period, for at most a bounded number of periods.
    let counted = 0;
    const longest = Math.max(duration, ...series.map((f) => f.duration + Math.abs(f.shift)));
    const startKey = wallKey(start);
    const farBefore = windowStart - Math.max(longest, 0) - 3 * DAY;
    const visit = (w: Wall): boolean => {
      // Long before the window an occurrence only counts: its wall time read as UTC is within a
      // day of its instant, and the zone's offset is looked up only near the window.
      const asUtc = Date.UTC(w.y, w.mo - 1, w.d, w.h, w.mi, w.s);
      if (asUtc < farBefore && asUtc + 2 * DAY < until) {
        if (wallKey(w) < startKey) return true;
        if (counted >= rule.count) return false;
        counted++;
        return true;
      }
      const t = wallToInstant(w, zone);
      if (t < startAt) return true;
      if (t > until || counted >= rule.count) return false;
      counted++;
      if (!exdates.has(t) && !exdays.has(daysFromCivil(w.y, w.mo, w.d)) && !over.has(t)) add(t);
      return t <= windowEnd;
    };
    const from = rule.count === Infinity ? rule.periodNear(windowStart - Math.max(longest, 0) - 2 * DAY) : 0;
    let last = from + MAX_PERIODS;
    outer: for (let k = from; k < last; k++) {
      const dates = rule.dates(k);
      if (dates === null) break; // past any date the calendar can hold
      for (let i = 0; i < dates.length; i++) if (!visit(dates[i])) break outer;
      // A period without dates cannot say it is past the window; its start can.
      if (dates.length === 0 && rule.periodStart(k) > windowEnd) break;
      if (k === 0 && rule.count !== Infinity && rule.fixed !== undefined) {
        // The periods that end long before the window are counted without being gone through.
        const near = rule.periodNear(farBefore);
        if (near > 1) {
          counted += (near - 1) * rule.fixed;
          k = near - 1;
          last = near + MAX_PERIODS;
        }
      }
    }
    rdates(exdates);
  }

  const sorted = out.map((m, i) => [m, i] as const).sort((a, b) => a[0].start - b[0].start || a[1] - b[1]);
  const seen = new Set<string>();
  return sorted
    .map(([m]) => m)
    .filter((m) => {
      const key = `${m.uid}\u0000${m.start}`;
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    });
}
