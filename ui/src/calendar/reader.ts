// The reader: calendar text in, the meetings that matter now out. A pure function of the text,
// the current time and the machine's time zone; it never throws, and leaves out what it cannot
// read.
import { DAY, HOUR, daysFromCivil, wallKey, type Wall } from "./civil";
import { EVENT_PROPS, findJoinLink } from "./links";
import { parseLine, unescapeText, unfold, type Property } from "./lines";
import type { Meeting } from "./meeting";
import { MAX_PERIODS, readRule, type Rule } from "./rules";
import { beginFile, readDateTime, wallToInstant, type DateTimeValue } from "./zones";

const NONE: ReadonlySet<number> = new Set<number>(); // no instants

/** An event's properties, and the first of each name (looked up many times). */
interface VEvent {
  props: Property[];
  firsts: Map<string, Property>;
}

/** An override with RANGE=THISANDFUTURE: what it changes in every later occurrence. */
interface Future {
  from: number;
  shift: number;
  duration: number;
  title: string;
  link: { joinUrl: string | null; joinKind: Meeting["joinKind"] };
  cancelled: boolean;
}

/** What every event's occurrences are read against. */
interface Reading {
  windowStart: number;
  windowEnd: number;
  /** Per UID, the instants that an override of their own replaces. */
  overridden: Map<string, Set<number>>;
  /** Per UID, its THISANDFUTURE overrides in order. */
  futures: Map<string, Future[]>;
  /** The UIDs whose series (the event without RECURRENCE-ID) is in the file. */
  masters: Set<string>;
  out: Meeting[];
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
  const lines = unfold(text);
  beginFile(text, lines);
  const kept = latestVersions(collectEvents(lines));
  const reading: Reading = {
    windowStart: now - 12 * HOUR,
    windowEnd: now + daysAhead * DAY,
    ...seriesChanges(kept),
    masters: new Set(),
    out: [],
  };
  // An occurrence whose series is not in the file (an invitation to one meeting of a series,
  // khal's split series) stands as an event of its own, with its own RRULE and RDATEs.
  for (const ev of kept) if (!first(ev, "RECURRENCE-ID")) reading.masters.add(first(ev, "UID")?.value ?? "");
  for (let k = 0; k < kept.length; k++) readEvent(kept[k], reading);
  return inOrderOnce(reading.out);
}

const first = (ev: VEvent, name: string) => ev.firsts.get(name);

function instantOf(p: Property): number | null {
  const v = readDateTime(p.value, p);
  return v ? wallToInstant(v, v.zone) : null;
}

const titleOf = (ev: VEvent) => unescapeText(first(ev, "SUMMARY")?.value ?? "").trim() || "Untitled meeting";

/** When the event starts and how long it lasts: DTEND, else DURATION, else a day or half an hour. */
function timingOf(ev: VEvent): { start: DateTimeValue; startAt: number; duration: number } | null {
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
}

/** The file's events with the properties the reader uses; nested parts (alarms) passed over. */
function collectEvents(lines: string[]): VEvent[] {
  const events: VEvent[] = [];
  let open: VEvent | null = null;
  let depth = 0;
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
  return events;
}

/** One version of each event: where a series or one of its occurrences comes more than once
 * (merged calendars, invitations by mail), the highest SEQUENCE, and of equals the later one. */
function latestVersions(events: VEvent[]): VEvent[] {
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
  return kept;
}

/** Overridden instants per UID, and the overrides that change the rest of their series too. */
function seriesChanges(kept: VEvent[]): Pick<Reading, "overridden" | "futures"> {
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
  return { overridden, futures };
}

/** The RRULE's parts by name, upper case. */
function ruleParts(value: string): Record<string, string> {
  const parts = Object.create(null) as Record<string, string>;
  for (const piece of value.split(";")) {
    const eq = piece.indexOf("=");
    if (eq > 0 && eq < piece.length - 1) parts[piece.slice(0, eq).toUpperCase()] = piece.slice(eq + 1);
  }
  return parts;
}

/** The instants EXDATE leaves out, and the days it leaves out of a timed series (a date alone). */
function exclusionsOf(ev: VEvent, start: DateTimeValue): { exdates: Set<number>; exdays: Set<number> } {
  const exdates = new Set<number>();
  const exdays = new Set<number>();
  for (let i = 0; i < ev.props.length; i++) {
    const p = ev.props[i];
    if (p.name !== "EXDATE") continue;
    for (const raw of p.value.split(",")) {
      const v = readDateTime(raw, p);
      if (v) exdates.add(wallToInstant(v, v.zone));
      if (v?.allDay && !start.allDay) exdays.add(daysFromCivil(v.y, v.mo, v.d));
    }
  }
  return { exdates, exdays };
}

/** Adds the occurrences of one event that fall in the window. */
function readEvent(ev: VEvent, r: Reading): void {
  if (first(ev, "STATUS")?.value.toUpperCase() === "CANCELLED") return;
  const timing = timingOf(ev);
  if (!timing) return;
  const { start, startAt, duration } = timing;
  const zone = start.zone;

  const uidProp = first(ev, "UID");
  const uid = uidProp ? uidProp.value : randomUid();
  // A negative duration (DTEND before DTSTART) is shown as none: the start decides.
  const inWindow = (t: number, d: number) => t + Math.max(d, 0) >= r.windowStart && t <= r.windowEnd;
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
  const series = r.futures.get(uidProp ? uidProp.value : "") ?? [];
  // An occurrence as the series has it then: moved and changed by the latest override before
  // it that applies to the rest of the series.
  const show = (at: number, version: Future | null) => {
    const d = version ? version.duration : duration;
    if (version?.cancelled || !inWindow(at, d)) return;
    const v = version ?? ownVersion();
    const { joinUrl, joinKind } = v.link;
    r.out.push({ uid, title: v.title, start: at, end: at + Math.max(d, 0), allDay: start.allDay, joinUrl, joinKind });
  };
  const add = (t: number) => {
    let v: Future | null = null;
    for (let i = 0; i < series.length; i++) if (series[i].from < t) v = series[i];
    show(t + (v ? v.shift : 0), v);
  };

  const over = r.overridden.get(uidProp ? uidProp.value : "") ?? NONE;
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
  const hasRid = !!first(ev, "RECURRENCE-ID") && r.masters.has(uidProp?.value ?? "");
  if (!rrule || hasRid) {
    if (hasRid) {
      show(startAt, null); // an override stands as it is written
    } else {
      add(startAt);
      rdates(NONE);
    }
    return;
  }

  const parts = ruleParts(rrule.value);
  let until = Infinity;
  if (parts.UNTIL !== undefined) {
    const u = readDateTime(parts.UNTIL, {});
    if (u) until = u.zone === "UTC" ? wallToInstant(u, "UTC") : wallToInstant(u, zone);
  }
  const { exdates, exdays } = exclusionsOf(ev, start);
  const rule = readRule(parts, start, zone);
  if (!rule) {
    add(startAt);
    rdates(exdates);
    return;
  }
  const longest = Math.max(duration, ...series.map((f) => f.duration + Math.abs(f.shift)));
  walkSeries(rule, {
    start,
    startAt,
    zone,
    until,
    farBefore: r.windowStart - Math.max(longest, 0) - 3 * DAY,
    pickUpFrom: r.windowStart - Math.max(longest, 0) - 2 * DAY,
    windowEnd: r.windowEnd,
    // Every occurrence the rule gives, counted, except those left out or overridden.
    occurs: (t, w) => {
      if (!exdates.has(t) && !exdays.has(daysFromCivil(w.y, w.mo, w.d)) && !over.has(t)) add(t);
    },
  });
  rdates(exdates);
}

/** Where a series is walked and what it does with an occurrence. */
interface Walk {
  start: Wall;
  startAt: number;
  zone: string | null;
  until: number;
  /** Before this an occurrence is only counted, read without its zone. */
  farBefore: number;
  /** A series without a count is picked up shortly before this. */
  pickUpFrom: number;
  windowEnd: number;
  occurs(instant: number, w: Wall): void;
}

/** Without a count, the series is picked up shortly before the window; with one, it is counted
 * from its start, period by period, for at most a bounded number of periods. */
function walkSeries(rule: Rule, walk: Walk): void {
  let counted = 0;
  const startKey = wallKey(walk.start);
  const visit = (w: Wall): boolean => {
    // Long before the window an occurrence only counts: its wall time read as UTC is within a
    // day of its instant, and the zone's offset is looked up only near the window.
    const asUtc = Date.UTC(w.y, w.mo - 1, w.d, w.h, w.mi, w.s);
    if (asUtc < walk.farBefore && asUtc + 2 * DAY < walk.until) {
      if (wallKey(w) < startKey) return true;
      if (counted >= rule.count) return false;
      counted++;
      return true;
    }
    const t = wallToInstant(w, walk.zone);
    if (t < walk.startAt) return true;
    if (t > walk.until || counted >= rule.count) return false;
    counted++;
    walk.occurs(t, w);
    return t <= walk.windowEnd;
  };
  const from = rule.count === Infinity ? rule.periodNear(walk.pickUpFrom) : 0;
  let last = from + MAX_PERIODS;
  outer: for (let k = from; k < last; k++) {
    const dates = rule.dates(k);
    if (dates === null) break; // past any date the calendar can hold
    for (let i = 0; i < dates.length; i++) if (!visit(dates[i])) break outer;
    // A period without dates cannot say it is past the window; its start can.
    if (dates.length === 0 && rule.periodStart(k) > walk.windowEnd) break;
    if (k === 0 && rule.count !== Infinity && rule.fixed !== undefined) {
      // The periods that end long before the window are counted without being gone through.
      const near = rule.periodNear(walk.farBefore);
      if (near > 1) {
        counted += (near - 1) * rule.fixed;
        k = near - 1;
        last = near + MAX_PERIODS;
      }
    }
  }
}

/** By start (the file's order among equals), each occurrence once. */
function inOrderOnce(out: Meeting[]): Meeting[] {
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
