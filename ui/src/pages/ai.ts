// The AI page: plan limits and provider spend.
import { icons } from "../icons";
import type { Page } from "./page";

export class AiPage implements Page {
  readonly name = "ai" as const;
  readonly tab = { label: "AI", icon: "gauge", height: 286 } as const;
  markup(): string {
    return `<div class="empty-state">${icons.gauge}<b>AI usage</b><span>Plan limits and spend will show here.</span></div>`;
  }
  wire(): void {}
  render(): void {}
}
