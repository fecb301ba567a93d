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

interface Property {
  name: string;
  params: Record<string, string>;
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

export function resolveZone(tzid: string | undefined): string | null {
  if (tzid === undefined) return null;
  const name = tzid.replace(/^\/+/, "").trim();
  // Own names only: "toString" or "__proto__" is no zone, whatever every object inherits.
  if (Object.hasOwn(WINDOWS_ZONES, name)) return WINDOWS_ZONES[name];
  return name && reader(name) ? name : null;
}

// Offsets per zone and UTC day: a day whose two ends agree has no transition inside, so one
// reading serves every instant of it. Only the few transition days are read instant by instant.
const dayOffsets = new Map<string, Map<number, number>>();

function zoneOffset(instant: number, zone: string): number {
  if (zone === "UTC") return 0;
  let days = dayOffsets.get(zone);
  if (!days) dayOffsets.set(zone, (days = new Map()));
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
  const s = n - zoneOffset(n, zone);
  return n - zoneOffset(s, zone);
}

// --- lines, properties, values ----------------------------------------------------------------

function unfold(text: string): string[] {
  return text
    .replace(/\r\n/g, "\n")
    .replace(/\n[ \t]/g, "")
    .split("\n");
}

const NO_PARAMS: Record<string, string> = Object.freeze({}) as Record<string, string>;

function parseLine(line: string): Property | null {
  let colon = line.indexOf(":");
  if (colon < 0) return null;
  const quote = line.indexOf('"');
  if (quote >= 0 && quote < colon) {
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
  if (head.indexOf(";") < 0) return { name: head.toUpperCase(), params: NO_PARAMS, value };
  const pieces = head.split(";");
  const params: Record<string, string> = Object.create(null);
  for (let i = 1; i < pieces.length; i++) {
    const piece = pieces[i];
    const eq = piece.indexOf("=");
    if (eq < 1) continue;
    params[piece.slice(0, eq).toUpperCase()] = piece
      .slice(eq + 1)
      .replace(/^"/, "")
      .replace(/"$/, "");
  }
  return { name: pieces[0].toUpperCase(), params, value };
}

function unescapeText(v: string): string {
  return v.replace(/\\([nN\\,;])/g, (_, c: string) => (c === "n" || c === "N" ? "\n" : c));
}

function readDateTime(value: string, params: Record<string, string>): DateTimeValue | null {
  const m = /^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2})(Z?))?$/.exec(value.trim());
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (m[4] === undefined) return { y, mo, d, h: 0, mi: 0, s: 0, zone: null, allDay: true };
  const zone = m[7] ? "UTC" : resolveZone(params.TZID);
  return { y, mo, d, h: Number(m[4]), mi: Number(m[5]), s: Number(m[6]), zone, allDay: false };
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

function findJoinLink(props: Property[]): { joinUrl: string | null; joinKind: Meeting["joinKind"] } {
  const text = LINK_PROPS.flatMap((n) => props.filter((p) => p.name === n).map((p) => unescapeText(p.value))).join(
    "\n",
  );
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

const addDays = (w: Wall, n: number): Wall => {
  const [y, mo, d] = civilFromDays(daysFromCivil(w.y, w.mo, w.d) + n);
  return { y, mo, d, h: w.h, mi: w.mi, s: w.s };
};
const daysIn = (y: number, mo: number) => new Date(Date.UTC(y, mo, 0)).getUTCDate();
const weekday = (y: number, mo: number, d: number) => (((daysFromCivil(y, mo, d) + 4) % 7) + 7) % 7; // 0 = Sunday
const CODES = ["SU", "MO", "TU", "WE", "TH", "FR", "SA"];

// --- the reader ---------------------------------------------------------------------------------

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
  // Events.
  const events: Property[][] = [];
  let open: Property[] | null = null;
  let depth = 0;
  for (const line of unfold(text)) {
    if (line === "BEGIN:VEVENT") {
      open = [];
      depth = 0;
    } else if (line === "END:VEVENT") {
      if (open) events.push(open);
      open = null;
    } else if (open) {
      if (line.startsWith("BEGIN:")) depth++;
      else if (line.startsWith("END:")) depth--;
      else if (depth === 0) {
        const p = parseLine(line);
        if (p) open.push(p);
      }
    }
  }

  const windowStart = now - 12 * HOUR;
  const windowEnd = now + daysAhead * DAY;
  const first = (props: Property[], name: string) => props.find((p) => p.name === name);
  const instantOf = (p: Property) => {
    const v = readDateTime(p.value, p.params);
    return v ? wallToInstant(v, v.zone) : null;
  };

  // Overridden instants, per UID.
  const overridden = new Map<string, Set<number>>();
  for (const ev of events) {
    const rid = first(ev, "RECURRENCE-ID");
    if (!rid) continue;
    const t = instantOf(rid);
    if (t === null) continue;
    const uid = first(ev, "UID")?.value ?? "";
    if (!overridden.has(uid)) overridden.set(uid, new Set());
    overridden.get(uid)!.add(t);
  }

  const out: Meeting[] = [];
  for (const ev of events) {
    if (first(ev, "STATUS")?.value.toUpperCase() === "CANCELLED") continue;
    const dtstart = first(ev, "DTSTART");
    const start = dtstart ? readDateTime(dtstart.value, dtstart.params) : null;
    if (!start) continue;
    const startAt = wallToInstant(start, start.zone);
    const zone = start.zone;

    let duration: number;
    const dtend = first(ev, "DTEND");
    const end = dtend ? readDateTime(dtend.value, dtend.params) : null;
    if (end) {
      duration = wallToInstant(end, end.zone) - startAt;
    } else {
      duration = start.allDay ? DAY : 30 * 60_000;
      const dur = first(ev, "DURATION");
      const m = dur ? /P(?:(\d*)D)?(?:T(?:(\d*)H)?(?:(\d*)M)?)?/.exec(dur.value) : null;
      if (m) duration = ((Number(m[1] || 0) * 24 + Number(m[2] || 0)) * 60 + Number(m[3] || 0)) * 60_000;
    }

    const uidProp = first(ev, "UID");
    const uid = uidProp ? uidProp.value : randomUid();
    const title = unescapeText(first(ev, "SUMMARY")?.value ?? "").trim() || "Untitled meeting";
    const link = findJoinLink(ev);
    const inWindow = (t: number) => t + duration >= windowStart && t <= windowEnd;
    const add = (t: number) =>
      out.push({ uid, title, start: t, end: t + Math.max(duration, 0), allDay: start.allDay, ...link });

    const over = overridden.get(uidProp ? uidProp.value : "") ?? new Set<number>();
    const rdates = (exclude: Set<number>) => {
      for (const p of ev.filter((q) => q.name === "RDATE")) {
        for (const raw of p.value.split(",")) {
          const v = readDateTime(raw.split("/")[0], p.params);
          if (!v) continue;
          const t = wallToInstant(v, v.zone ?? (v.allDay ? null : zone));
          if (!exclude.has(t) && !over.has(t) && inWindow(t)) add(t);
        }
      }
    };

    const rrule = first(ev, "RRULE");
    const hasRid = !!first(ev, "RECURRENCE-ID");
    if (!rrule || hasRid) {
      if (inWindow(startAt)) add(startAt);
      if (!hasRid) rdates(new Set());
      continue;
    }

    const parts: Record<string, string> = Object.create(null);
    for (const piece of rrule.value.split(";")) {
      const eq = piece.indexOf("=");
      if (eq > 0 && eq < piece.length - 1) parts[piece.slice(0, eq).toUpperCase()] = piece.slice(eq + 1);
    }
    const interval = Math.max(1, Math.floor(Number(parts.INTERVAL ?? 1)) || 1);
    const count = parts.COUNT !== undefined ? Number(parts.COUNT) : Infinity;
    let until = Infinity;
    if (parts.UNTIL !== undefined) {
      const u = readDateTime(parts.UNTIL, {});
      if (u) until = u.zone === "UTC" ? wallToInstant(u, "UTC") : wallToInstant(u, zone);
    }
    const exdates = new Set<number>();
    for (const p of ev.filter((q) => q.name === "EXDATE")) {
      for (const raw of p.value.split(",")) {
        const v = readDateTime(raw, p.params);
        if (v) exdates.add(wallToInstant(v, v.zone));
      }
    }

    let counted = 0;
    const visit = (w: Wall): boolean => {
      const t = wallToInstant(w, zone);
      if (t < startAt) return true;
      if (t > until || counted >= count) return false;
      counted++;
      if (!exdates.has(t) && !over.has(t) && inWindow(t)) add(t);
      return t <= windowEnd;
    };
    const time = { h: start.h, mi: start.mi, s: start.s };

    switch (parts.FREQ) {
      case "DAILY":
        for (let i = 0; i < 5000; i++) if (!visit(addDays(start, i * interval))) break;
        break;
      case "WEEKLY": {
        let days = (parts.BYDAY ?? "")
          .split(",")
          .map((e) => CODES.indexOf(e.slice(-2)))
          .filter((d) => d >= 0);
        if (days.length === 0) days = [weekday(start.y, start.mo, start.d)];
        const order = [...new Set(days)].map((d) => (d + 6) % 7).sort((a, b) => a - b); // Monday 0
        const monday = addDays(start, -((weekday(start.y, start.mo, start.d) + 6) % 7));
        outer: for (let w = 0; w < 3000; w++) {
          for (const offset of order) {
            if (!visit({ ...addDays(monday, w * 7 * interval + offset), ...time })) break outer;
          }
        }
        break;
      }
      case "MONTHLY": {
        const byday = (parts.BYDAY ?? "")
          .split(",")
          .map((e) => /^([+-]?\d*)(SU|MO|TU|WE|TH|FR|SA)$/.exec(e.trim()))
          .filter((m): m is RegExpExecArray => !!m);
        const bymonthday = (parts.BYMONTHDAY ?? "")
          .split(",")
          .map(Number)
          .filter((n) => Number.isInteger(n) && n !== 0 && Math.abs(n) <= 31);
        outer: for (let k = 0; k < 600; k++) {
          const months = start.mo - 1 + k * interval;
          const y = start.y + Math.floor(months / 12);
          const mo = (months % 12) + 1;
          const n = daysIn(y, mo);
          const chosen = new Set<number>();
          if (byday.length) {
            for (const m of byday) {
              const wd = CODES.indexOf(m[2]);
              const dates: number[] = [];
              for (let d = 1; d <= n; d++) if (weekday(y, mo, d) === wd) dates.push(d);
              const ord = Number(m[1] || 0);
              if (ord === 0) dates.forEach((d) => chosen.add(d));
              else if (ord > 0 && ord <= dates.length) chosen.add(dates[ord - 1]);
              else if (ord < 0 && -ord <= dates.length) chosen.add(dates[dates.length + ord]);
            }
          } else if (bymonthday.length) {
            for (const v of bymonthday) {
              const d = v > 0 ? v : n + v + 1;
              if (d >= 1 && d <= n) chosen.add(d);
            }
          } else if (start.d <= n) {
            chosen.add(start.d);
          }
          for (const d of [...chosen].sort((a, b) => a - b)) {
            if (!visit({ y, mo, d, ...time })) break outer;
          }
        }
        break;
      }
      case "YEARLY":
        for (let k = 0; k < 200; k++) {
          const y = start.y + k * interval;
          if (start.d > daysIn(y, start.mo)) continue; // 29 February outside leap years
          if (!visit({ y, mo: start.mo, d: start.d, ...time })) break;
        }
        break;
      default:
        if (inWindow(startAt)) add(startAt);
        rdates(exdates);
        continue;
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
