// The AI page's rules: when a reset timer next resets, the rows and bars of the cards, the
// five-hour warning and the cards' markup. No DOM here.
import type { KeyStatus, SpendRecord } from "./backend/types";
import { dayAndTime, durationText, escapeHtml } from "./helpers";
import { icons } from "./icons";
import type { ResetTimer, Settings } from "./settings";

export const PROVIDERS = [
  { id: "anthropic", name: "Anthropic API" },
  { id: "openai", name: "OpenAI API" },
] as const;

export interface LimitWindow {
  usedPercentage: number | null;
  resetsAt: number; // seconds since the epoch
}

export interface ClaudeLimits {
  updatedAt: number;
  fiveHour: LimitWindow | null;
  sevenDay: LimitWindow | null;
  spendLimit: LimitWindow | null;
}

export interface AiState {
  claude: ClaudeLimits | null;
  spend: Record<string, SpendRecord | { error: string }>;
  keys: Record<string, KeyStatus>;
  spendAt: number;
  warned: Set<string>;
}

export const newAiState = (): AiState => ({ claude: null, spend: {}, keys: {}, spendAt: 0, warned: new Set() });

const HOUR = 3_600_000;
const DAY = 24 * HOUR;

/** The limits record as the back end hands it over; anything that is not one reads as none. */
export function readLimits(v: unknown): ClaudeLimits | null {
  if (!v || typeof v !== "object") return null;
  const r = v as Record<string, unknown>;
  const win = (w: unknown): LimitWindow | null => {
    if (!w || typeof w !== "object") return null;
    const o = w as Record<string, unknown>;
    const used = typeof o.usedPercentage === "number" && Number.isFinite(o.usedPercentage) ? o.usedPercentage : null;
    const at = typeof o.resetsAt === "number" && Number.isFinite(o.resetsAt) ? o.resetsAt : 0;
    return { usedPercentage: used, resetsAt: at };
  };
  return {
    updatedAt: typeof r.updatedAt === "number" && Number.isFinite(r.updatedAt) ? r.updatedAt : 0,
    fiveHour: win(r.fiveHour),
    sevenDay: win(r.sevenDay),
    spendLimit: win(r.spendLimit),
  };
}

/** The next reset of a timer the user set up, always after `now`. */
export function nextReset(t: ResetTimer, now: number): number {
  const [hs, ms] = (t.time || "00:00").split(":");
  const num = (s: string | undefined) => {
    const n = Number(s);
    return Number.isFinite(n) ? n : 0;
  };
  const h = num(hs);
  const m = num(ms);
  if (t.mode === "rolling") {
    const period = Math.max(0.25, num(String(t.hours))) * HOUR;
    const elapsed = Math.max(0, now - t.startedAt);
    return t.startedAt + Math.ceil((elapsed + 1) / period) * period;
  }
  const at = new Date(now);
  at.setHours(h, m, 0, 0);
  let when = at.getTime();
  if (t.mode === "daily") {
    if (when <= now) when = addDays(when, 1);
    return when;
  }
  const day = new Date(when).getDay();
  when = addDays(when, (((t.weekday - day) % 7) + 7) % 7);
  if (when <= now) when = addDays(when, 7);
  return when;
}

/** Days on the local calendar: across a daylight-saving change a day is not 24 hours. */
function addDays(ms: number, days: number): number {
  const d = new Date(ms);
  d.setDate(d.getDate() + days);
  return d.getTime();
}

export function usageBar(percent: number | null): string {
  const p = Math.min(100, Math.max(0, Number.isFinite(percent) ? (percent as number) : 0));
  const heat = p >= 90 ? " hot" : p >= 70 ? " warm" : "";
  return `<span class="ai-bar"><i class="${heat.trim()}" style="width: ${p}%"></i></span>`;
}

const ghostBar = `<span class="ai-bar ghost"><i style="width: 0%"></i></span>`;

const row = (label: string, bar: string, figure: string, reset: string) =>
  `<div class="ai-row"><span class="ai-label">${label}</span>${bar}<span class="ai-pct num">${figure}</span><span class="ai-reset">${reset}</span></div>`;

export function limitRow(label: string, w: LimitWindow | null, now: number): string {
  if (!w || w.resetsAt * 1000 < now) return "";
  const used = w.usedPercentage ?? 0;
  const left = w.resetsAt * 1000 - now;
  const when = left < DAY ? `in ${durationText(left)}` : dayAndTime(w.resetsAt * 1000, now);
  return row(label, usageBar(used), `${Math.round(used)}%`, `resets ${when}`);
}

const card = (name: string, source: string, body: string) =>
  `<div class="ai-card"><div class="ai-head"><span class="ai-name">${name}</span><span class="ai-src">${source}</span></div>${body}</div>`;
const empty = (text: string) => `<p class="ai-empty">${text}</p>`;

/** The page's list: the Claude card, a spend card per stored key, the timers, or the invitation. */
export function aiMarkup(state: AiState, s: Settings, now: number): string {
  const cards: string[] = [];
  if (s.aiClaude) {
    const c = state.claude;
    const source = c ? `via Claude Code · ${durationText(now - c.updatedAt)} ago` : "waiting for Claude Code";
    const rows = c
      ? limitRow("5-hour", c.fiveHour, now) + limitRow("Week", c.sevenDay, now) + limitRow("Spend", c.spendLimit, now)
      : "";
    cards.push(
      card(
        "Claude plan",
        source,
        rows || empty("Numbers arrive the next time Claude Code runs (set up in Settings › AI)."),
      ),
    );
  }
  for (const p of PROVIDERS) {
    if (!state.keys[p.id]) continue;
    const got = state.spend[p.id];
    let body: string;
    if (state.keys[p.id] === "locked") {
      body = `<p class="ai-empty">The system keyring is locked.</p><button class="soft ai-unlock" data-provider="${p.id}">Unlock</button>`;
    } else if (!got) body = empty("Loading…");
    else if ("error" in got) body = empty(escapeHtml(got.error));
    else {
      const budget = s.aiBudgets[p.id];
      const has = typeof budget === "number" && budget > 0;
      body = row(
        "This month",
        has ? usageBar((got.amountUsd / budget) * 100) : ghostBar,
        `$${got.amountUsd.toFixed(2)}`,
        has ? `of $${budget}` : "no budget set",
      );
    }
    cards.push(card(p.name, "your admin key · official report", body));
  }
  const timers = Array.isArray(s.aiManual) ? s.aiManual : [];
  if (timers.length) {
    const rows = timers
      .map((t) => {
        const at = nextReset(t, now);
        return `<div class="ai-row manual"><span class="ai-label">${escapeHtml(t.name)}</span><span class="ai-reset">resets in <b>${durationText(
          at - now,
        )}</b> · ${dayAndTime(at, now)}</span></div>`;
      })
      .join("");
    cards.push(card("Reset timers", "set by you", rows));
  }
  if (cards.length) return cards.join("");
  return `<div class="ai-none"><span class="ai-tile">${icons.gauge}</span><p><b>See how much AI you have left.</b><br>Claude plan limits via Claude Code, your API spend, or simple reset timers.</p><button class="soft ai-setup">Set up</button></div>`;
}

export interface Warning {
  tone: "red" | "amber";
  title: string;
  sub: string;
}

/** The five-hour warning due after a limits read, at most once per threshold and window. */
export function fiveHourWarning(state: AiState, now: number): Warning | null {
  const w = state.claude?.fiveHour;
  if (!w || w.resetsAt * 1000 < now) return null;
  const used = w.usedPercentage ?? 0;
  for (const t of [95, 80]) {
    if (used < t || state.warned.has(`${t}:${w.resetsAt}`)) continue;
    state.warned.add(`80:${w.resetsAt}`);
    state.warned.add(`${t}:${w.resetsAt}`);
    return {
      tone: t === 95 ? "red" : "amber",
      title: `Claude: ${Math.round(used)}% of your 5-hour limit used`,
      sub: `Resets in ${durationText(w.resetsAt * 1000 - now)}`,
    };
  }
  return null;
}
