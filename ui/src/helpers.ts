// Text helpers that several pages share.

const MINUTE = 60_000;

/** 42m, 3h 5m, 2d 4h. */
export function durationText(ms: number): string {
  const m = Math.max(0, Math.round(ms / MINUTE));
  if (m < 60) return `${m}m`;
  const h = Math.floor(m / 60);
  if (h < 24) return `${h}h ${m % 60}m`;
  return `${Math.floor(h / 24)}d ${h % 24}h`;
}

/** Local clock time in the user's locale: hour without a leading zero, two-digit minutes. */
export function timeOfDay(ms: number): string {
  return new Date(ms).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "9:30", "Tomorrow 9:30" or "Wed 9:30". */
export function dayAndTime(ms: number, now: number = Date.now()): string {
  const d = new Date(ms);
  if (sameDay(d, new Date(now))) return timeOfDay(ms);
  if (sameDay(d, new Date(now + 86_400_000))) return `Tomorrow ${timeOfDay(ms)}`;
  return `${d.toLocaleDateString(undefined, { weekday: "short" })} ${timeOfDay(ms)}`;
}

const ESCAPES: Record<string, string> = {
  "&": "&#38;",
  "<": "&#60;",
  ">": "&#62;",
  '"': "&#34;",
  "'": "&#39;",
};

/** For every user or back-end text that goes into markup. */
export function escapeHtml(text: string | number | null | undefined): string {
  return String(text ?? "").replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

const lastMarkup = new WeakMap<Element, string>();

/** Rewrites an element's markup only when it changed, so unchanged cards are not rebuilt. */
export function setHtmlOnce(el: Element, markup: string): void {
  if (lastMarkup.get(el) === markup) return;
  lastMarkup.set(el, markup);
  el.innerHTML = markup;
}

/** Seven random base-36 characters, for script and timer ids. */
export function randomId(): string {
  let id = "";
  for (let i = 0; i < 7; i++) id += Math.floor(Math.random() * 36).toString(36);
  return id;
}

/** Writes only what changed: an unchanged write still costs the web view a repaint. */
export function setText(el: Element, text: string): void {
  if (el.textContent !== text) el.textContent = text;
}

/** Sets an attribute only when its value changed (an accessibility change event each time). */
export function setAttr(el: Element, name: string, value: string): void {
  if (el.getAttribute(name) !== value) el.setAttribute(name, value);
}

const writtenStyles = new WeakMap<HTMLElement, Map<string, string>>();

/** Sets a style property only when its value changed. */
export function setStyle(el: HTMLElement, prop: string, value: string): void {
  let props = writtenStyles.get(el);
  if (!props) writtenStyles.set(el, (props = new Map<string, string>()));
  if (props.get(prop) === value) return;
  props.set(prop, value);
  el.style.setProperty(prop, value);
}

/** The elements of one part of the document (a selector, or the whole document): its first
 * match of a selector and all of them. Looked up at each call, so it may be made before the
 * markup is in the document. */
export function scope(root: string | ParentNode = document) {
  const base = (): ParentNode => (typeof root === "string" ? document.querySelector(root)! : root);
  return {
    q: <T extends HTMLElement = HTMLElement>(sel: string) => base().querySelector(sel) as T,
    qa: <T extends HTMLElement = HTMLElement>(sel: string) => [...base().querySelectorAll(sel)] as T[],
  };
}
