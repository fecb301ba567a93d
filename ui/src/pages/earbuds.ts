// The earbuds card: a Bluetooth audio device that just connected pops up with its batteries, then
// stays in the compact line a little longer. It shows in the island's "device" view, not as a page.
import "./earbuds.css";
import { announce } from "../announce";
import type { EarbudsStatus, Handlers } from "../backend/types";
import type { InterfaceContext } from "../context";
import {
  applyStatus,
  cardMarkup,
  earbudsBatteryText,
  earbudsCompactActive,
  earbudsPopupActive,
  firstEarbuds,
  newEarbudsModel,
} from "../earbuds";
import { icons } from "../icons";
import type { CompactLine, Part, Signals } from "./page";
import type { Switch } from "./settings_parts";

export class EarbudsCard implements Part {
  readonly model = newEarbudsModel();
  private written = "";

  constructor(private ctx: InterfaceContext) {}

  readonly events = { earbuds: (s: EarbudsStatus) => this.apply(s) } satisfies Partial<Handlers>;
  readonly generalSwitches = {
    earbudsPopup: { label: "Earbuds pop-up", get: (s) => s.earbudsPopup, set: (s, on) => (s.earbudsPopup = on) },
  } satisfies Record<string, Switch>;

  wire(): void {}

  apply(status: EarbudsStatus): void {
    const popupBefore = this.model.popupUntil;
    applyStatus(this.model, status, Date.now(), this.ctx.settings.earbudsPopup);
    const device = firstEarbuds(this.model);
    if (this.model.popupUntil !== popupBefore && device)
      announce(`${device.name} connected. ${earbudsBatteryText(device)}`);
    this.renderCard();
    this.ctx.render();
  }

  render(): void {
    this.renderCard();
  }

  /** Writes the card only when what it shows changed; the rings then fill again from empty. */
  private renderCard(): void {
    const card = document.querySelector<HTMLElement>(".v-device .b-card");
    const device = firstEarbuds(this.model);
    if (!card || !device) return;
    const markup = cardMarkup(device);
    if (markup === this.written) return;
    card.innerHTML = markup;
    this.written = markup;
    card.classList.remove("fill");
    requestAnimationFrame(() => requestAnimationFrame(() => card.classList.add("fill")));
  }

  signals(s: Signals, now: number): void {
    s.earbudsPopup = earbudsPopupActive(this.model, now);
    s.earbudsCompact = earbudsCompactActive(this.model, now);
  }

  compact(line: CompactLine): void {
    const device = firstEarbuds(this.model);
    if (line.mode !== "earbuds" || !device) return;
    line.icon(icons.buds);
    line.title(device.name);
    line.text(earbudsBatteryText(device));
  }

  wakeAt(): number {
    const now = Date.now();
    const next = [this.model.popupUntil, this.model.compactUntil].filter((t) => t > now);
    return next.length ? Math.min(...next) : 0;
  }
}
