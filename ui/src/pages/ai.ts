// The AI page: how much AI the user has left. Claude's plan limits as Claude Code hands them over,
// each provider's spend this month against the user's budget, and reset timers set up by hand.
import "./ai.css";
import { PROVIDERS, aiMarkup, fiveHourWarning, newAiState, readLimits } from "../ai";
import { errorText } from "../backend/types";
import type { InterfaceContext } from "../context";
import { AiSettings } from "./ai_settings";
import type { Page } from "./page";

const SPEND_EVERY_MS = 15 * 60_000;
const REFRESH_EVERY_MS = 30_000;

export class AiPage implements Page {
  readonly name = "ai" as const;
  readonly tab = { label: "AI", icon: "gauge", height: 286 } as const;
  readonly state = newAiState();
  private written = "";
  private second = 0;

  readonly settings: AiSettings;

  constructor(private ctx: InterfaceContext) {
    this.settings = new AiSettings(ctx, {
      keys: this.state.keys,
      refresh: (withSpend) => void this.refresh(withSpend),
      forgetSpend: (provider) => this.forgetSpend(provider),
    });
  }

  markup(): string {
    return `<div class="ai-list"></div>`;
  }

  wire(): void {
    void this.refresh(true);
    window.setInterval(() => this.refresh(false), REFRESH_EVERY_MS);
  }

  /** Limits and key status now; spend when forced or 15 minutes after it was last asked for. */
  refresh = async (force: boolean): Promise<void> => {
    const b = this.ctx.backend;
    const st = this.state;
    if (this.ctx.settings.aiClaude) {
      st.claude = readLimits(await b.call("ai_claude_limits").catch(() => null));
      const w = fiveHourWarning(st, Date.now());
      if (w) this.ctx.notice({ kind: "ai", icon: "gauge", tone: w.tone, ms: 6000, title: w.title, sub: w.sub });
    }
    for (const p of PROVIDERS) st.keys[p.id] = await b.call("ai_key_status", { provider: p.id }).catch(() => false);
    if (force || Date.now() - st.spendAt > SPEND_EVERY_MS) {
      st.spendAt = Date.now();
      for (const p of PROVIDERS) {
        if (st.keys[p.id] !== true) continue; // none, or locked: looking would ask for the password
        st.spend[p.id] = await b.call("ai_spend", { provider: p.id }).catch((e) => ({ error: errorText(e) }));
      }
    }
    this.render(Date.now());
  };

  /** The user asked: the keyring may now ask for its password. */
  async unlock(provider: string): Promise<void> {
    try {
      await this.ctx.backend.call("ai_key_unlock", { provider: provider });
      await this.refresh(true);
    } catch (e) {
      this.ctx.toast(errorText(e));
    }
  }

  /** The last spend of a provider whose key was removed or replaced is not shown again. */
  forgetSpend(provider: string): void {
    delete this.state.spend[provider];
    this.render(Date.now());
  }

  /** Written only when it changed; the invitation's button is bound again after a rewrite. */
  render(now: number): void {
    const list = document.querySelector<HTMLElement>(".pg-ai .ai-list");
    if (!list) return;
    const markup = aiMarkup(this.state, this.ctx.settings, now);
    if (markup === this.written) return;
    this.written = markup;
    list.innerHTML = markup;
    list.querySelector(".ai-setup")?.addEventListener("click", () => this.ctx.openTab("settings:ai", 15_000));
    for (const b of list.querySelectorAll<HTMLButtonElement>(".ai-unlock")) {
      b.addEventListener("click", () => this.unlock(b.dataset.provider!));
    }
  }

  /** Once a second while the page is open: the reset times count down. */
  tick(now: number, visible: boolean): void {
    const second = Math.floor(now / 1000);
    if (!visible || second === this.second) return;
    this.second = second;
    this.render(now);
  }

  opened(): void {
    this.render(Date.now());
  }
}
