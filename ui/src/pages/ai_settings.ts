// The AI section of Settings: Claude's plan limits through Claude Code's status line, the
// providers' admin keys and budgets, and reset timers set up by hand.
import { errorText, type KeyStatus } from "../backend/types";
import type { InterfaceContext } from "../context";
import { escapeHtml, randomId, scope } from "../helpers";
import { icons } from "../icons";
import { PRODUCT_NAME } from "../product";
import type { ResetTimer } from "../settings";
import { renderSwitches, switchRow, wireSwitches, type SettingsSection, type Switch } from "./settings_parts";

/** A new reset timer from the add row, or the toast that refuses it. */
export function resetTimerFrom(
  name: string,
  mode: "rolling" | "daily",
  value: string,
  now: number,
): ResetTimer | string {
  const n = name.trim();
  if (!n) return "Give it a name";
  const v = value.trim();
  if (mode === "rolling") {
    const hours = Number(v);
    if (!v || !Number.isFinite(hours) || hours <= 0 || hours > 168) return "Hours: a number like 3 or 5";
    return { id: randomId(), name: n, mode, time: "00:00", weekday: 1, hours, startedAt: now };
  }
  if (!/^\d{1,2}:\d{2}$/.test(v)) return "Time like 03:00";
  return { id: randomId(), name: n, mode, time: v.padStart(5, "0"), weekday: 1, hours: 0, startedAt: now };
}

/** What the section reads of its page and asks of it. */
export interface AiFacts {
  keys: Record<string, KeyStatus>;
  refresh(withSpend: boolean): void;
  forgetSpend(provider: string): void;
}

export class AiSettings implements SettingsSection {
  readonly id = "ai";
  readonly label = "AI";
  private command = "";
  private readonly switches: Record<string, Switch>;

  constructor(
    private ctx: InterfaceContext,
    private facts: AiFacts,
  ) {
    this.switches = {
      aiClaude: {
        label: "Claude plan limits (Pro / Max) via Claude Code",
        get: (s) => s.aiClaude,
        set: (s, on) => (s.aiClaude = on),
        changed: async () => {
          this.command = await ctx.backend.call("ai_statusline_command").catch(() => this.command);
          facts.refresh(false);
        },
      },
    };
  }

  markup(): string {
    return `
    ${switchRow("aiClaude", this.switches.aiClaude.label)}
    <div class="claude-block" hidden><p class="hint">In Claude Code's settings.json set <code>"statusLine": {"type": "command", "command": "…"}</code> to the command below. Claude Code then shares only its usage-limit numbers with ${PRODUCT_NAME}.</p>
      <div class="row"><code class="cmd-box"></code><button class="btn cmd-copy">Copy</button></div></div>
    ${["anthropic", "openai"]
      .map((p) => {
        const who = p === "anthropic" ? "Anthropic" : "OpenAI";
        return `<div class="key-block" data-provider="${p}"><label class="lbl">${who} API spend (admin key)</label>
      <div class="row"><input class="field key-inp" type="password" placeholder="${p === "anthropic" ? "sk-ant-admin" : "sk-admin"}…" spellcheck="false" autocomplete="off" aria-label="${who} admin key">
        <button class="btn key-save" aria-label="Save the ${who} key">Save</button><span class="saved">${icons.check}Saved</span><button class="link key-del" aria-label="Remove the ${who} key">Remove</button></div>
      <div class="row budget">Monthly budget $<input class="field budget-inp" type="number" min="0" step="5" aria-label="${who} monthly budget in dollars"></div></div>`;
      })
      .join("")}
    <label class="lbl">Reset timers (ChatGPT, Gemini…)</label><ul class="timers"></ul>
    <div class="row add-timer"><input class="field t-name" maxlength="40" placeholder="Name, e.g. ChatGPT Plus" aria-label="Name of the new timer">
      <select class="t-mode" aria-label="Resets"><option value="rolling">every … hours</option><option value="daily">daily at</option></select>
      <input class="field t-value" maxlength="5" value="3" aria-label="Hours or time"><button class="btn t-add">Add</button></div>
    <p class="hint">Keys stay in the system keyring on this computer and go only to the official API. We never read browser cookies or log in to websites.</p>`;
  }

  wire(root: HTMLElement, redraw: () => void): void {
    const { q, qa } = scope(root);
    const s = () => this.ctx.settings;
    const b = this.ctx.backend;
    wireSwitches(root, this.ctx, this.switches, redraw);
    b.call("ai_statusline_command").then(
      (c) => (this.command = c),
      () => {},
    );
    q(".cmd-copy").addEventListener("click", async () => {
      try {
        await navigator.clipboard.writeText(this.command);
        this.ctx.toast("Copied");
      } catch {
        this.ctx.toast("Select the command and copy it");
      }
    });
    for (const block of qa(".key-block")) {
      const p = block.dataset.provider!;
      const inp = block.querySelector(".key-inp") as HTMLInputElement;
      block.querySelector(".key-save")!.addEventListener("click", async () => {
        try {
          await b.call("ai_key_save", { provider: p, key: inp.value });
          inp.value = "";
          this.facts.keys[p] = true;
          this.facts.forgetSpend(p);
          this.ctx.toast("Key saved in the system keyring");
          this.facts.refresh(true);
        } catch (e) {
          this.ctx.toast(errorText(e));
        }
        redraw();
      });
      block.querySelector(".key-del")!.addEventListener("click", async () => {
        try {
          await b.call("ai_key_delete", { provider: p });
          this.facts.keys[p] = false;
          this.facts.forgetSpend(p);
          this.ctx.toast("Key removed from the system keyring");
        } catch (e) {
          this.ctx.toast(`The key is still there: ${errorText(e)}`); // a locked keyring left closed
        }
        this.facts.refresh(false);
        redraw();
      });
      const budget = block.querySelector(".budget-inp") as HTMLInputElement;
      budget.addEventListener("change", () => {
        const v = Number(budget.value);
        if (v > 0) s().aiBudgets[p] = Math.round(v);
        else delete s().aiBudgets[p];
        this.ctx.save();
        this.facts.refresh(false);
      });
    }
    const mode = q<HTMLSelectElement>(".t-mode");
    const value = q<HTMLInputElement>(".t-value");
    const name = q<HTMLInputElement>(".t-name");
    mode.addEventListener("change", () => (value.value = mode.value === "daily" ? "03:00" : "3"));
    q(".t-add").addEventListener("click", () => {
      const result = resetTimerFrom(name.value, mode.value as "rolling" | "daily", value.value, Date.now());
      if (typeof result === "string") return this.ctx.toast(result);
      if (!Array.isArray(s().aiManual)) s().aiManual = [];
      s().aiManual.push(result);
      name.value = "";
      this.ctx.save();
      this.facts.refresh(false);
      redraw();
    });
    q(".timers").addEventListener("click", (e) => {
      const li = (e.target as HTMLElement).closest(".t-del")?.closest<HTMLElement>("li");
      if (!li) return;
      s().aiManual = s().aiManual.filter((t) => t.id !== li.dataset.id);
      this.ctx.save();
      this.facts.refresh(false);
      redraw();
    });
  }

  render(root: HTMLElement): void {
    const { q, qa } = scope(root);
    const s = this.ctx.settings;
    renderSwitches(root, s, this.switches);
    q(".claude-block").hidden = !s.aiClaude;
    q(".cmd-box").textContent = this.command;
    for (const block of qa(".key-block")) {
      const p = block.dataset.provider!;
      block.classList.toggle("saved", !!this.facts.keys[p]);
      const budget = block.querySelector(".budget-inp") as HTMLInputElement;
      if (document.activeElement !== budget) budget.value = s.aiBudgets[p] ? String(s.aiBudgets[p]) : "";
    }
    const list = Array.isArray(s.aiManual) ? s.aiManual : [];
    q(".timers").innerHTML = list
      .map(
        (t) =>
          `<li data-id="${escapeHtml(t.id)}"><span>${escapeHtml(t.name)}</span><small>${
            t.mode === "daily" ? `daily at ${escapeHtml(t.time)}` : `every ${escapeHtml(t.hours)} h`
          }</small><button class="link t-del" aria-label="Remove">×</button></li>`,
      )
      .join("");
  }
}
