// Calendar arithmetic on wall-clock fields: dates to and from days, weekdays, month lengths.

export interface Wall {
  y: number;
  mo: number;
  d: number;
  h: number;
  mi: number;
  s: number;
}

export const HOUR = 3_600_000;
export const DAY = 24 * HOUR;
// Calendar dates to and from days since 1970-01-01, without Date objects (Hinnant's algorithm).
export function daysFromCivil(y: number, m: number, d: number): number {
  y -= m <= 2 ? 1 : 0;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

export function civilFromDays(z: number): [number, number, number] {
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

export const LAST_DAY = daysFromCivil(9999, 12, 31); // the last a calendar can hold
export const daysIn = (y: number, mo: number) => new Date(Date.UTC(y, mo, 0)).getUTCDate();
export const weekday = (y: number, mo: number, d: number) => (((daysFromCivil(y, mo, d) + 4) % 7) + 7) % 7; // 0 = Sunday
export const CODES = ["SU", "MO", "TU", "WE", "TH", "FR", "SA"];

/** A wall-clock time as one number that orders as the times do. */
export const wallKey = (w: Wall) => daysFromCivil(w.y, w.mo, w.d) * 86_400 + w.h * 3600 + w.mi * 60 + w.s;
