// The focus timer: presets, a countdown that can be paused and lengthened, and its end.

export interface TimerPreset {
  id: string;
  label: string;
  minutes: number;
}

export const PRESETS: readonly TimerPreset[] = [
  { id: "focus", label: "Focus", minutes: 25 },
  { id: "break", label: "Break", minutes: 5 },
  { id: "15", label: "15 min", minutes: 15 },
  { id: "50", label: "Deep work", minutes: 50 },
];

export type TimerStatus = "idle" | "running" | "paused" | "done";

const MINUTE = 60_000;
const LONGEST = 300 * MINUTE;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export class FocusTimer {
  status: TimerStatus = "idle";
  durationMs = 25 * MINUTE;
  label = "Focus";
  presetId = "focus";
  endsAt = 0;
  remainingWhenPaused = 25 * MINUTE;
  onChange: () => void = () => {};
  onDone: () => void = () => {};

  remainingMs(now = Date.now()): number {
    switch (this.status) {
      case "running":
        return Math.max(0, this.endsAt - now);
      case "paused":
        return this.remainingWhenPaused;
      case "done":
        return 0;
      default:
        return this.durationMs;
    }
  }

  fraction(now = Date.now()): number {
    return this.durationMs > 0 ? this.remainingMs(now) / this.durationMs : 0;
  }

  get active(): boolean {
    return this.status === "running" || this.status === "paused";
  }

  choose(preset: TimerPreset): void {
    this.presetId = preset.id;
    this.label = preset.label;
    this.durationMs = preset.minutes * MINUTE;
    this.status = "idle";
    this.remainingWhenPaused = this.durationMs;
    this.onChange();
  }

  start(now = Date.now()): void {
    if (this.status === "running") return;
    const length = this.status === "paused" ? this.remainingWhenPaused : this.durationMs;
    this.endsAt = now + length;
    this.status = "running";
    this.onChange();
  }

  pause(now = Date.now()): void {
    if (this.status !== "running") return;
    this.remainingWhenPaused = this.remainingMs(now);
    this.status = "paused";
    this.onChange();
  }

  toggle(now = Date.now()): void {
    if (this.status === "running") this.pause(now);
    else this.start(now);
  }

  reset(): void {
    this.status = "idle";
    this.remainingWhenPaused = this.durationMs;
    this.onChange();
  }

  adjust(minutes: number, now = Date.now()): void {
    const n = minutes * MINUTE;
    switch (this.status) {
      case "idle":
        this.durationMs = clamp(this.durationMs + n, MINUTE, LONGEST);
        this.presetId = "";
        this.label = "Timer";
        this.remainingWhenPaused = this.durationMs;
        break;
      case "running": {
        const r = clamp(this.remainingMs(now) + n, 0, LONGEST);
        this.endsAt = now + r;
        this.durationMs = Math.max(this.durationMs + n, r, MINUTE);
        break;
      }
      case "paused":
        this.remainingWhenPaused = clamp(this.remainingWhenPaused + n, 0, LONGEST);
        this.durationMs = Math.max(this.durationMs + n, this.remainingWhenPaused, MINUTE);
        break;
      case "done":
        if (n > 0) {
          this.durationMs = n;
          this.endsAt = now + n;
          this.status = "running";
        }
        break;
    }
    this.onChange();
  }

  dismiss(): void {
    if (this.status !== "done") return;
    this.status = "idle";
    this.remainingWhenPaused = this.durationMs;
    this.onChange();
  }

  tick(now = Date.now()): void {
    if (this.status === "running" && now >= this.endsAt) {
      this.status = "done";
      this.onChange();
      this.onDone();
    }
  }
}

/** 25:00, 0:59, 1:05:00. */
export function countdownText(ms: number): string {
  const s = Math.ceil(Math.max(0, ms) / 1000);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = String(s % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${sec}` : `${m}:${sec}`;
}

let audio: AudioContext | null = null;

/** Three rising sine tones; any failure of the audio system is ignored. */
export function playDoneChime(): void {
  try {
    audio ??= new AudioContext();
    const t0 = audio.currentTime;
    [880, 1174.7, 1318.5].forEach((freq, i) => {
      const start = t0 + i * 0.22;
      const osc = audio!.createOscillator();
      const gain = audio!.createGain();
      osc.type = "sine";
      osc.frequency.value = freq;
      gain.gain.setValueAtTime(0, start);
      gain.gain.linearRampToValueAtTime(0.16, start + 0.02);
      gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.9);
      osc.connect(gain).connect(audio!.destination);
      osc.start(start);
      osc.stop(start + 1);
    });
  } catch {
    // no sound is better than a broken island
  }
}
