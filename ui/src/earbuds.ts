// The earbuds' side of the island: when a Bluetooth audio device that just connected pops up, the
// short text of the compact line, and the battery rings of the card. No DOM here.
import type { EarbudsDevice, EarbudsStatus } from "./backend/types";
import { escapeHtml } from "./helpers";
import { icons } from "./icons";

export const POPUP_MS = 4_800;
export const COMPACT_MS = 12_800;

export interface EarbudsModel {
  status: EarbudsStatus | null;
  popupUntil: number;
  compactUntil: number;
  known: Set<string>;
  started: boolean;
}

export const newEarbudsModel = (): EarbudsModel => ({
  status: null,
  popupUntil: 0,
  compactUntil: 0,
  known: new Set(),
  started: false,
});

/** Takes a status. A device not in the previous one pops the card up, except in the first status
 * (devices connected before the island started are not announced) or with the pop-up off. */
export function applyStatus(m: EarbudsModel, status: EarbudsStatus, now: number, popupOn: boolean): void {
  const names = new Set(status.devices.map((d) => d.name));
  const newcomer = status.devices.find((d) => !m.known.has(d.name));
  m.status = status;
  if (newcomer && m.started && popupOn) {
    m.popupUntil = now + POPUP_MS;
    m.compactUntil = now + COMPACT_MS;
  }
  m.known = names;
  m.started = true;
}

export const firstEarbuds = (m: EarbudsModel): EarbudsDevice | null => m.status?.devices[0] ?? null;

export const earbudsPopupActive = (m: EarbudsModel, now: number): boolean =>
  m.popupUntil > now && firstEarbuds(m) !== null;

export const earbudsCompactActive = (m: EarbudsModel, now: number): boolean =>
  m.compactUntil > now && firstEarbuds(m) !== null;

const present = (v: number | null): v is number => v !== null;

export function earbudsBatteryText(d: EarbudsDevice | null): string {
  if (!d) return "";
  if (present(d.left) || present(d.right)) {
    const parts: string[] = [];
    if (present(d.left)) parts.push(`L ${d.left}%`);
    if (present(d.right)) parts.push(`R ${d.right}%`);
    return parts.join(" · ");
  }
  if (present(d.level)) return `${d.level}%`;
  return "Connected";
}

const RING_C = 2 * Math.PI * 22;

export function batteryRing(label: string, value: number | null, charging: boolean): string {
  if (value === null) return "";
  const off = RING_C * (1 - value / 100);
  const bolt = charging ? `<span class="bolt">${icons.bolt}</span>` : "";
  return `<div class="b-ring${value <= 20 ? " low" : ""}"><svg viewBox="0 0 52 52" aria-hidden="true">
    <circle class="br-bg" cx="26" cy="26" r="22"/>
    <circle class="br-fg" cx="26" cy="26" r="22" style="stroke-dasharray: ${RING_C}; --off: ${off}; --full: ${RING_C}"/></svg>
    <span class="b-val num">${value}<small>%</small></span><span class="b-lab">${bolt}${label}</span></div>`;
}

/** The card of a device: its picture, name and the rings of what it reports. */
export function cardMarkup(d: EarbudsDevice): string {
  const buds = present(d.left) || present(d.right) || present(d.case);
  const rings = buds
    ? batteryRing("Left", d.left, d.chargingLeft) +
      batteryRing("Right", d.right, d.chargingRight) +
      batteryRing("Case", d.case, d.chargingCase)
    : batteryRing("Battery", d.level, false);
  return `<span class="b-art">${icons.buds}</span><div class="b-info"><b>${escapeHtml(d.name)}</b><span>Connected</span></div><div class="b-rings">${
    rings || `<span class="b-none">Battery not reported</span>`
  }</div>`;
}
