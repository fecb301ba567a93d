// Content lines: a file's lines unfolded, a line's property with the parameters the reader uses,
// texts and the fields of dates and times.

/** The parameters the reader uses; the others are passed over. */
export interface Params {
  TZID?: string;
  RANGE?: string;
}

/** A property with the parameters the reader uses. */
export interface Property extends Params {
  name: string;
  value: string;
}

/** The file's lines, each folded line joined to the one it continues. */
export function unfold(text: string): string[] {
  return text.replace(/\r?\n[ \t]/g, "").split(/\r?\n/);
}

/** The line's property, or null for a line that is none or (with `only`) one of another name. */
export function parseLine(line: string, only?: Set<string>): Property | null {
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

export function unescapeText(v: string): string {
  return v.replace(/\\([nN\\,;])/g, (_, c: string) => (c === "n" || c === "N" ? "\n" : c));
}

/** The number written by the digits at [from, from + n) of `v`, or -1 where one is not a digit. */
export function digits(v: string, from: number, n: number): number {
  let x = 0;
  for (let i = from; i < from + n; i++) {
    const c = v.charCodeAt(i) - 48;
    if (!(c >= 0 && c <= 9)) return -1;
    x = x * 10 + c;
  }
  return x;
}
