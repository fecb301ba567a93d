import { describe, expect, it } from "vitest";
import { aiMarkup, fiveHourWarning, limitRow, newAiState, nextReset, readLimits, usageBar } from "../src/ai";
import { normaliseSettings, type ResetTimer } from "../src/settings";

// Local times on one day (the suite runs in UTC and in New York).
const at = (h: number, m = 0, day = 14) => new Date(2026, 11, day, h, m).getTime();
const timer = (t: Partial<ResetTimer>): ResetTimer => ({
  id: "t",
  name: "ChatGPT",
  mode: "rolling",
  time: "00:00",
  weekday: 1,
  hours: 3,
  startedAt: at(10),
  ...t,
});

describe("nextReset", () => {
  it.each([
    ["rolling 3 h, at 11:04", timer({}), at(11, 4), at(13)],
    ["rolling 3 h, at 13:00 exactly", timer({}), at(13), at(16)],
    ["rolling 3 h, before it started", timer({}), at(9), at(13)],
    ["rolling 0.1 h counts as 0.25 h", timer({ hours: 0.1 }), at(10, 20), at(10, 30)],
    ["daily 03:00, at 02:00", timer({ mode: "daily", time: "03:00" }), at(2), at(3)],
    ["daily 03:00, at 03:00 exactly", timer({ mode: "daily", time: "03:00" }), at(3), at(3, 0, 15)],
    ["daily 27:90 carries over", timer({ mode: "daily", time: "27:90" }), at(12), at(4, 30, 15)],
    ["daily with an unreadable time is midnight", timer({ mode: "daily", time: "x:y" }), at(12), at(0, 0, 15)],
    // 14 Dec 2026 is a Monday.
    [
      "weekly on Wednesday 09:00",
      { ...timer({ time: "09:00", weekday: 3 }), mode: "weekly" as "daily" },
      at(12),
      at(9, 0, 16),
    ],
    [
      "weekly on Monday, already past today",
      { ...timer({ time: "09:00", weekday: 1 }), mode: "weekly" as "daily" },
      at(12),
      at(9, 0, 21),
    ],
  ])("%s", (_what, t, now, want) => {
    expect(new Date(nextReset(t, now))).toEqual(new Date(want));
  });
});

describe("bars and rows", () => {
  it.each([
    [69.9, "", "69.9%"],
    [70, "warm", "70%"],
    [89.9, "warm", "89.9%"],
    [90, "hot", "90%"],
    [120, "hot", "100%"],
    [-5, "", "0%"],
    [null, "", "0%"],
  ])("usageBar(%s)", (p, heat, width) => {
    expect(usageBar(p)).toBe(`<span class="ai-bar"><i class="${heat}" style="width: ${width}"></i></span>`);
  });

  it("a window's row: the figure, and the reset in hours or as a day and time", () => {
    const now = at(12);
    const soon = limitRow("5-hour", { usedPercentage: 62.4, resetsAt: (now + 108 * 60_000) / 1000 }, now);
    expect(soon).toContain('<span class="ai-label">5-hour</span>');
    expect(soon).toContain('<span class="ai-pct num">62%</span>');
    expect(soon).toContain('<span class="ai-reset">resets in 1h 48m</span>');
    const week = limitRow("Week", { usedPercentage: 41, resetsAt: (now + 3.2 * 86_400_000) / 1000 }, now);
    expect(week).toMatch(/resets \w+ \d+:\d\d/);
    expect(limitRow("Week", { usedPercentage: 41, resetsAt: (now - 1000) / 1000 }, now)).toBe("");
    expect(limitRow("Week", null, now)).toBe("");
    expect(limitRow("Spend", { usedPercentage: null, resetsAt: now / 1000 + 60 }, now)).toContain(">0%<");
  });
});

describe("the cards", () => {
  const settings = (s: object = {}) => ({ ...normaliseSettings({}), ...s });

  it("invites to set up when nothing is configured", () => {
    const html = aiMarkup(newAiState(), settings(), at(12));
    expect(html).toContain("See how much AI you have left.");
    expect(html).toContain('class="soft ai-setup">Set up');
  });

  it("the Claude card waits for Claude Code, then shows its windows", () => {
    const st = newAiState();
    const now = at(12);
    expect(aiMarkup(st, settings({ aiClaude: true }), now)).toContain("waiting for Claude Code");
    expect(aiMarkup(st, settings({ aiClaude: true }), now)).toContain(
      "Numbers arrive the next time Claude Code runs (set up in Settings › AI).",
    );
    st.claude = readLimits({
      updatedAt: now - 3 * 60_000,
      fiveHour: { usedPercentage: 62, resetsAt: now / 1000 + 6480 },
      sevenDay: { usedPercentage: 41, resetsAt: now / 1000 + 3.2 * 86_400 },
      spendLimit: null,
    });
    const html = aiMarkup(st, settings({ aiClaude: true }), now);
    expect(html).toContain("via Claude Code · 3m ago");
    expect([...html.matchAll(/class="ai-label">([^<]*)/g)].map((m) => m[1])).toEqual(["5-hour", "Week"]);
    expect(aiMarkup(st, settings({ aiClaude: false }), now)).toContain("ai-none");
  });

  it("spend cards: loading, the error escaped, against a budget or without one", () => {
    const st = newAiState();
    st.keys = { anthropic: true, openai: true };
    st.spend = { openai: { error: "<b>proxy</b> said no" } };
    let html = aiMarkup(st, settings(), at(12));
    expect(html).toContain("Anthropic API");
    expect(html).toContain('<p class="ai-empty">Loading…</p>');
    expect(html).toContain("&#60;b&#62;proxy&#60;/b&#62; said no");
    st.spend = {
      anthropic: { amountUsd: 12.4, since: "", note: "" },
      openai: { amountUsd: 3, since: "", note: "" },
    };
    html = aiMarkup(st, settings({ aiBudgets: { anthropic: 50 } }), at(12));
    expect(html).toContain('style="width: 24.8%"');
    expect(html).toContain(">$12.40<");
    expect(html).toContain(">of $50<");
    expect(html).toContain('class="ai-bar ghost"');
    expect(html).toContain(">no budget set<");
    // A provider without a key has no card, whatever spend is left over.
    st.keys.openai = false;
    expect(aiMarkup(st, settings(), at(12))).not.toContain("OpenAI API");
    // A key in a locked keyring: said so, with the user's way to unlock it, not the old spend.
    st.keys.openai = "locked";
    html = aiMarkup(st, settings(), at(12));
    expect(html).toContain("OpenAI API");
    expect(html).toContain("The system keyring is locked.");
    expect(html).toContain('class="soft ai-unlock" data-provider="openai">Unlock<');
    expect(html).not.toContain(">$3.00<");
  });

  it("the timers card counts down to each reset", () => {
    const html = aiMarkup(newAiState(), settings({ aiManual: [timer({ name: "<Gemini>" })] }), at(11, 4));
    expect(html).toContain("&#60;Gemini&#62;");
    expect(html).toContain("resets in <b>1h 56m</b> · ");
  });
});

describe("the five-hour warning", () => {
  const read = (used: number, resetsAt: number) => {
    const st = newAiState();
    st.claude = readLimits({ updatedAt: 0, fiveHour: { usedPercentage: used, resetsAt } });
    return st;
  };
  it("warns once at 80 and once at 95 per window", () => {
    const now = at(12);
    const reset = now / 1000 + 3600;
    const st = read(82, reset);
    expect(fiveHourWarning(st, now)).toEqual({
      tone: "amber",
      title: "Claude: 82% of your 5-hour limit used",
      sub: "Resets in 1h 0m",
    });
    expect(fiveHourWarning(st, now)).toBeNull();
    st.claude!.fiveHour!.usedPercentage = 96;
    expect(fiveHourWarning(st, now)?.tone).toBe("red");
    expect(fiveHourWarning(st, now)).toBeNull();
    // A new window warns again.
    st.claude!.fiveHour = { usedPercentage: 85, resetsAt: reset + 18_000 };
    expect(fiveHourWarning(st, now)?.tone).toBe("amber");
  });
  it("a window first seen above 95 warns once, red; a past one not at all", () => {
    const now = at(12);
    const st = read(97, now / 1000 + 60);
    expect(fiveHourWarning(st, now)?.tone).toBe("red");
    expect(fiveHourWarning(st, now)).toBeNull();
    expect(fiveHourWarning(read(99, now / 1000 - 60), now)).toBeNull();
  });
});
