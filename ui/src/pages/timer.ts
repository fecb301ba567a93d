// The Timer page: the focus timer with its presets, its ring, the alert when it ends and its
// countdown in the compact line.
import { announce } from "../announce";
import "./timer.css";
import type { InterfaceContext } from "../context";
import { setStyle, setText, scope } from "../helpers";
import { icons } from "../icons";
import { FocusTimer, PRESETS, countdownText, playDoneChime } from "../timer";
import type { Switch } from "./settings_parts";
import type { CompactLine, Page, Signals } from "./page";

const RING_BIG = 2 * Math.PI * 52;

const ring = (cls: string, size: number, r: number, stroke: number) => {
  const c = size / 2;
  return `<svg class="${cls}" viewBox="0 0 ${size} ${size}" aria-hidden="true">
    <circle class="ring-track" cx="${c}" cy="${c}" r="${r}" stroke-width="${stroke}"/>
    <circle class="ring-arc" cx="${c}" cy="${c}" r="${r}" stroke-width="${stroke}"/></svg>`;
};

export class TimerPage implements Page {
  readonly name = "timer" as const;
  readonly tab = { label: "Timer", icon: "timer", height: 196 } as const;
  readonly timer = new FocusTimer();
  readonly generalSwitches = {
    timerSound: { label: "Sound when the timer ends", get: (s) => s.timerSound, set: (s, on) => (s.timerSound = on) },
  } satisfies Record<string, Switch>;
  private q = scope().q;
  private qa = scope().qa;

  constructor(private ctx: InterfaceContext) {
    this.timer.onChange = () => {
      this.render(Date.now());
      this.ctx.render();
    };
    this.timer.onDone = () => {
      if (this.ctx.settings.timerSound) playDoneChime();
      announce(`Time's up. ${this.timer.label}`, true);
    };
  }

  markup(): string {
    const chips = PRESETS.map(
      (p) =>
        `<button class="chip preset" data-preset="${p.id}" aria-label="${p.label}, ${p.minutes} minutes">${p.label}<small>${p.minutes}m</small></button>`,
    ).join("");
    return `<div class="t-ring">${ring("t-svg", 120, 52, 7)}<span class="t-center"><b class="t-clock">25:00</b><span class="t-label">Focus</span></span></div>
      <div class="t-side"><div class="t-presets">${chips}</div>
        <div class="t-row"><button class="chip t-minus" aria-label="One minute less">${icons.minus}</button>
          <button class="chip t-plus" aria-label="One minute more">${icons.plus}</button>
          <button class="t-start">Start</button>
          <button class="chip t-reset" aria-label="Reset">${icons.reset}</button></div></div>`;
  }

  wire(): void {
    const t = this.timer;
    for (const c of this.qa(".preset")) {
      c.addEventListener("click", () => t.choose(PRESETS.find((p) => p.id === c.dataset.preset)!));
    }
    this.q(".t-minus").addEventListener("click", () => t.adjust(-1));
    this.q(".t-plus").addEventListener("click", () => t.adjust(1));
    this.q(".t-start").addEventListener("click", () => t.toggle());
    this.q(".t-reset").addEventListener("click", () => t.reset());
    // The alert when it ends.
    this.q(".a-more").addEventListener("click", () => t.adjust(5));
    this.q(".a-done").addEventListener("click", () => {
      t.dismiss();
      this.ctx.collapse();
    });
  }

  render(now: number): void {
    const t = this.timer;
    const left = t.remainingMs(now);
    const share = t.status === "idle" ? 1 : t.fraction(now);
    const clock = countdownText(left);
    setText(this.q(".t-clock"), clock);
    setText(this.q(".t-label"), t.status === "paused" ? "Paused" : t.label);
    const arc = (sel: string, c: number) => {
      const a = this.q(sel);
      setStyle(a, "stroke-dasharray", `${c}`);
      setStyle(a, "stroke-dashoffset", `${(c * (1 - share)).toFixed(2)}`);
    };
    arc(".t-svg .ring-arc", RING_BIG);
    const start = this.q(".t-start");
    setText(start, t.status === "running" ? "Pause" : t.status === "paused" ? "Resume" : "Start");
    start.classList.toggle("running", t.status === "running");
    for (const c of this.qa(".preset")) c.classList.toggle("on", c.dataset.preset === t.presetId);
    setText(this.q(".a-sub"), `${t.label} · ${Math.round(t.durationMs / 60_000)} min`);
  }

  signals(s: Signals): void {
    s.timerActive = this.timer.active;
    s.timerDone = this.timer.status === "done";
  }

  compact(line: CompactLine, now: number): void {
    const t = this.timer;
    if (line.mode === "timer") {
      line.ring(t.status === "idle" ? 1 : t.fraction(now));
      line.title(t.label);
    }
    if (t.active && (line.mode === "timer" || line.mode === "both" || line.mode === "call")) {
      line.clock(countdownText(t.remainingMs(now)));
    }
  }

  needsTicks(): boolean {
    return this.timer.status !== "idle";
  }

  tick(now: number): void {
    this.timer.tick(now);
    this.render(now);
  }
}
