// Recurrence rules: the dates of each period of a series (DAILY, WEEKLY, MONTHLY, YEARLY with
// their BY parts).
import { CODES, DAY, LAST_DAY, civilFromDays, daysFromCivil, daysIn, weekday, type Wall } from "./civil";
import { wallToInstant } from "./zones";

/** The most periods (days, weeks, months or years) one rule is walked through. */
export const MAX_PERIODS = 100_000;

export interface Rule {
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

/** The rule's parts as the reader uses them; out-of-range values are left out. */
interface RuleFields {
  freq: "DAILY" | "WEEKLY" | "MONTHLY" | "YEARLY";
  interval: number;
  count: number;
  byday: { ord: number; wd: number }[];
  bymonth: number[];
  bymonthday: number[];
  bysetpos: number[];
}

function readFields(parts: Record<string, string>): RuleFields | null {
  const freq = parts.FREQ;
  if (freq !== "DAILY" && freq !== "WEEKLY" && freq !== "MONTHLY" && freq !== "YEARLY") return null;
  const countValue = Math.floor(Number(parts.COUNT));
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
  return {
    freq,
    interval: Math.max(1, Math.floor(Number(parts.INTERVAL ?? 1)) || 1),
    count: parts.COUNT !== undefined && countValue >= 1 ? countValue : Infinity,
    byday: list("BYDAY")
      .map((e) => /^([+-]?\d{1,3})?(SU|MO|TU|WE|TH|FR|SA)$/.exec(e))
      .filter((m): m is RegExpExecArray => !!m)
      .map((m) => ({ ord: Number(m[1] ?? 0), wd: CODES.indexOf(m[2]) })),
    bymonth: ints("BYMONTH", 12).filter((n) => n > 0),
    bymonthday: ints("BYMONTHDAY", 31),
    bysetpos: ints("BYSETPOS", 366),
  };
}

/** The days of `wd` in a run of days, the ordinal one (counted from either end) or all of them. */
function pickOrdinal(days: number[], ord: number, into: Set<number>): void {
  if (ord === 0) days.forEach((d) => into.add(d));
  else if (ord > 0 && ord <= days.length) into.add(days[ord - 1]);
  else if (ord < 0 && -ord <= days.length) into.add(days[days.length + ord]);
}

/** What the frequencies share: the start's time on a day, and the BY parts as filters. */
class Selection {
  readonly weekdays: Set<number>;
  readonly time: { h: number; mi: number; s: number };

  constructor(
    readonly f: RuleFields,
    readonly start: Wall,
    private zone: string | null,
  ) {
    this.weekdays = new Set(f.byday.map((b) => b.wd));
    this.time = { h: start.h, mi: start.mi, s: start.s };
  }

  at(day: number): Wall {
    const [y, mo, d] = civilFromDays(day);
    return { y, mo, d, h: this.time.h, mi: this.time.mi, s: this.time.s };
  }

  instant(w: Wall): number {
    return wallToInstant(w, this.zone);
  }

  monthOk(mo: number): boolean {
    return this.f.bymonth.length === 0 || this.f.bymonth.includes(mo);
  }

  monthDayOk(y: number, mo: number, d: number): boolean {
    const days = this.f.bymonthday;
    return days.length === 0 || days.some((v) => (v > 0 ? v : daysIn(y, mo) + v + 1) === d);
  }

  setPositions(dates: Wall[]): Wall[] {
    const positions = this.f.bysetpos;
    if (positions.length === 0 || dates.length === 0) return dates;
    const picked = new Set<number>();
    for (const p of positions) {
      const i = p > 0 ? p - 1 : dates.length + p;
      if (i >= 0 && i < dates.length) picked.add(i);
    }
    return [...picked].sort((a, b) => a - b).map((i) => dates[i]);
  }

  /** The days of one month that BYDAY (ordinals count within the month) and BYMONTHDAY choose;
   * BYMONTHDAY narrows BYDAY. Without either, the start's day where the month has it. */
  monthDays(y: number, mo: number, plain: number | null): number[] {
    const n = daysIn(y, mo);
    let days: number[];
    if (this.f.byday.length) {
      const chosen = new Set<number>();
      for (const b of this.f.byday) {
        const dates: number[] = [];
        for (let d = 1; d <= n; d++) if (weekday(y, mo, d) === b.wd) dates.push(d);
        pickOrdinal(dates, b.ord, chosen);
      }
      days = [...chosen].filter((d) => this.monthDayOk(y, mo, d));
    } else if (this.f.bymonthday.length) {
      days = this.f.bymonthday.map((v) => (v > 0 ? v : n + v + 1)).filter((d) => d >= 1 && d <= n);
    } else {
      days = plain !== null && plain <= n ? [plain] : [];
    }
    return [...new Set(days)].sort((a, b) => a - b);
  }
}

const dayOf = (t: number) => Math.floor(t / DAY);

function dailyRule(s: Selection): Rule {
  const { f, start } = s;
  const startDay = daysFromCivil(start.y, start.mo, start.d);
  return {
    count: f.count,
    dates(k) {
      const w = s.at(startDay + k * f.interval);
      if (w.y > 9999) return null;
      const keep =
        (s.weekdays.size === 0 || s.weekdays.has(weekday(w.y, w.mo, w.d))) &&
        s.monthOk(w.mo) &&
        s.monthDayOk(w.y, w.mo, w.d);
      return keep ? [w] : [];
    },
    periodStart: (k) => s.instant(s.at(startDay + k * f.interval)),
    periodNear: (t) => Math.max(0, Math.floor((dayOf(t) - startDay) / f.interval) - 1),
    fixed: s.weekdays.size === 0 && f.bymonth.length === 0 && f.bymonthday.length === 0 ? 1 : undefined,
  };
}

function weeklyRule(s: Selection): Rule {
  const { f, start } = s;
  const startDay = daysFromCivil(start.y, start.mo, start.d);
  const startWeekday = weekday(start.y, start.mo, start.d);
  const monday = startDay - ((startWeekday + 6) % 7);
  const offsets = [...(s.weekdays.size ? s.weekdays : [startWeekday])].map((d) => (d + 6) % 7).sort((a, b) => a - b);
  return {
    count: f.count,
    dates(k) {
      const first = monday + k * 7 * f.interval;
      if (first > LAST_DAY) return null;
      const dates = offsets.map((o) => s.at(first + o));
      return s.setPositions(f.bymonth.length ? dates.filter((w) => s.monthOk(w.mo)) : dates);
    },
    periodStart: (k) => s.instant(s.at(monday + k * 7 * f.interval)),
    periodNear: (t) => Math.max(0, Math.floor((dayOf(t) - monday) / (7 * f.interval)) - 1),
    fixed: f.bymonth.length === 0 && f.bysetpos.length === 0 ? offsets.length : undefined,
  };
}

function monthlyRule(s: Selection): Rule {
  const { f, start, time } = s;
  const monthAt = (k: number): [number, number] => {
    const months = start.mo - 1 + k * f.interval;
    return [start.y + Math.floor(months / 12), (months % 12) + 1];
  };
  return {
    count: f.count,
    dates(k) {
      const [y, mo] = monthAt(k);
      if (y > 9999) return null;
      if (!s.monthOk(mo)) return [];
      return s.setPositions(s.monthDays(y, mo, start.d).map((d) => ({ y, mo, d, ...time })));
    },
    periodStart: (k) => {
      const [y, mo] = monthAt(k);
      return s.instant({ y, mo, d: 1, ...time });
    },
    periodNear: (t) => {
      const [y, mo] = civilFromDays(dayOf(t));
      return Math.max(0, Math.floor(((y - start.y) * 12 + mo - start.mo) / f.interval) - 1);
    },
  };
}

/** The months of BYMONTH (or the start's), their days as for MONTHLY; BYDAY without BYMONTH
 * counts its ordinals within the whole year. */
function yearlyRule(s: Selection): Rule {
  const { f, start, time } = s;
  const months = f.bymonth.length ? [...f.bymonth].sort((a, b) => a - b) : [start.mo];
  const plain = f.byday.length || f.bymonthday.length ? null : start.d;
  const daysOfYear = (y: number): Wall[] => {
    const first = daysFromCivil(y, 1, 1);
    const last = daysFromCivil(y, 12, 31);
    const chosen = new Set<number>();
    for (const b of f.byday) {
      const days: number[] = [];
      for (let day = first; day <= last; day++) if ((((day + 4) % 7) + 7) % 7 === b.wd) days.push(day);
      pickOrdinal(days, b.ord, chosen);
    }
    const dates: Wall[] = [];
    for (const day of [...chosen].sort((a, b) => a - b)) {
      const w = s.at(day);
      if (s.monthDayOk(w.y, w.mo, w.d)) dates.push(w);
    }
    return dates;
  };
  return {
    count: f.count,
    dates(k) {
      const y = start.y + k * f.interval;
      if (y > 9999) return null;
      if (f.byday.length && !f.bymonth.length) return s.setPositions(daysOfYear(y));
      const dates: Wall[] = [];
      for (const mo of months) for (const d of s.monthDays(y, mo, plain)) dates.push({ y, mo, d, ...time });
      return s.setPositions(dates);
    },
    periodStart: (k) => s.instant({ y: start.y + k * f.interval, mo: 1, d: 1, ...time }),
    periodNear: (t) => {
      const [y] = civilFromDays(dayOf(t));
      return Math.max(0, Math.floor((y - start.y) / f.interval) - 1);
    },
  };
}

const BUILDERS = { DAILY: dailyRule, WEEKLY: weeklyRule, MONTHLY: monthlyRule, YEARLY: yearlyRule };

/** The series an RRULE's parts describe from `start` in `zone`, or null for a frequency the
 * reader does not know (the event then stands alone). */
export function readRule(parts: Record<string, string>, start: Wall, zone: string | null): Rule | null {
  const f = readFields(parts);
  return f ? BUILDERS[f.freq](new Selection(f, start, zone)) : null;
}
