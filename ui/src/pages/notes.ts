// The Notes page (the scripts and their editor) and the prompter: the strip under the webcam
// that scrolls the active script, by the clock or by voice sync.
import "./notes.css";
import type { Handlers, MicStatus, VoiceEvent } from "../backend/types";
import { errorText } from "../backend/types";
import type { InterfaceContext } from "../context";
import { escapeHtml, randomId, setStyle, setText, scope } from "../helpers";
import { icons } from "../icons";
import {
  EMPTY_SCRIPT_TEXT,
  MAX_SCRIPT_CHARS,
  acceptMatch,
  clampFontSize,
  clampSpeed,
  frameStep,
  prompterSize,
  scrollRate,
  shouldOffer,
  splitSentences,
} from "../notes";
import type { Script } from "../settings";
import { micTone, setMicFromButton } from "../microphone";
import { inCall, type ViewName } from "../views";
import { NotesSettings } from "./notes_settings";
import type { Page, Signals } from "./page";

type VoiceState = "off" | "starting" | "listening" | "error";

/** The prompter's state; nothing of it is stored. */
export interface PrompterState {
  on: boolean;
  playing: boolean;
  offset: number;
  target: number | null;
  sentences: string[];
  current: number;
  voice: VoiceState;
  voiceMsg: string;
  lastFrame: number;
  offeredForCall: boolean;
}

const HIDDEN_TIP = "Hidden from screen sharing and recordings";
const VISIBLE_TIP = "Visible to screen sharing: share a window, not the whole screen, to keep the notes yours";

export class NotesPage implements Page {
  readonly name = "notes" as const;
  readonly tab = { label: "Notes", icon: "notes", height: 300 } as const;
  readonly events = {
    "notes-hotkey": () => this.togglePrompter(),
    "notes-voice": (e: VoiceEvent) => this.onVoiceEvent(e),
    // The strip's mic badge, and the offer of the notes when a call starts.
    mic: (s: MicStatus) => {
      const wasInCall = inCall(this.mic);
      this.mic = s;
      this.refreshPrompterMic();
      if (inCall(s) !== wasInCall) this.offerNotesForCall(inCall(s));
    },
  } satisfies Partial<Handlers>;
  readonly settings: NotesSettings;
  private mic: MicStatus | null = null;
  readonly p: PrompterState = {
    on: false,
    playing: false,
    offset: 0,
    target: null,
    sentences: [],
    current: -1,
    voice: "off",
    voiceMsg: "",
    lastFrame: 0,
    offeredForCall: false,
  };
  private q = scope().q;
  private saveTimer = 0;
  private textHeight = 0;
  private spans: HTMLElement[] = [];

  constructor(private ctx: InterfaceContext) {
    this.settings = new NotesSettings(ctx, () => this.render());
  }

  /** Whether this desktop can keep a window out of screen capture (the back end says). */
  private get captureHiding(): boolean {
    return !!this.ctx.platform?.captureHiding;
  }

  private get notes() {
    return this.ctx.settings.notes;
  }

  active(): Script {
    const n = this.notes;
    return n.scripts.find((s) => s.id === n.activeId) ?? n.scripts[0];
  }

  // --- markup ------------------------------------------------------------------------------

  markup(): string {
    return `<div class="nt-top"><select class="nt-pick" aria-label="Saved scripts"></select>
        <button class="chip nt-new" title="New script" aria-label="New script">${icons.plus}</button>
        <button class="chip nt-del" title="Delete this script" aria-label="Delete script">${icons.close}</button></div>
      <input class="nt-title" maxlength="60" placeholder="Title" spellcheck="false" />
      <textarea class="nt-text" placeholder="Paste or type your notes or script…" spellcheck="true"></textarea>
      <div class="nt-bar"><button class="nt-start">${icons.play}<span>Start</span></button>
        <span class="nt-speed" title="Scroll speed"><button class="chip nt-slower" aria-label="Slower">${icons.minus}</button>
          <b class="nt-speed-val">4</b><button class="chip nt-faster" aria-label="Faster">${icons.plus}</button></span>
        <button class="chip nt-voice" title="Follow my voice (on this computer only)">${icons.wave}<span>Voice sync</span><small>beta</small></button>
        <span class="nt-hidden" title="${HIDDEN_TIP}">${icons.eyeOff}</span>
        <span class="nt-visible" title="${VISIBLE_TIP}">${icons.eye}</span></div>`;
  }

  private prompterMarkup(): string {
    return `<div class="pr-viewport"><div class="pr-text"></div></div><i class="pr-caret"></i>
      <button class="pr-mic" aria-label="Mute or unmute"><span class="pr-mic-ico"></span><span class="pr-mic-label"></span></button>
      <div class="pr-foot"><span class="pr-hide" title="${HIDDEN_TIP}">${icons.eyeOff}</span><span class="pr-status"></span></div>
      <div class="pr-controls">
        <button class="pr-play" aria-label="Pause or play">${icons.pause}</button>
        <button class="pr-slower" aria-label="Slower">${icons.minus}</button><b class="pr-speed">4</b>
        <button class="pr-faster" aria-label="Faster">${icons.plus}</button><i class="pr-sep"></i>
        <button class="pr-smaller" aria-label="Smaller text">A-</button><button class="pr-bigger" aria-label="Bigger text">A+</button>
        <button class="pr-voice" aria-label="Voice sync">${icons.wave}</button><i class="pr-sep"></i>
        <button class="pr-close" aria-label="Close notes">${icons.close}</button></div>`;
  }

  // --- the Notes page ------------------------------------------------------------------------

  wire(): void {
    this.q(".v-prompter").innerHTML = this.prompterMarkup();
    const pick = this.q<HTMLSelectElement>(".nt-pick");
    const title = this.q<HTMLInputElement>(".nt-title");
    const text = this.q<HTMLTextAreaElement>(".nt-text");
    pick.addEventListener("change", () => {
      this.notes.activeId = pick.value;
      this.scheduleSave();
      this.refreshNotesPage();
    });
    this.q(".nt-new").addEventListener("click", () => {
      const script: Script = { id: randomId(), title: "New script", text: "" };
      this.notes.scripts.push(script);
      this.notes.activeId = script.id;
      this.scheduleSave();
      this.refreshNotesPage();
      title.focus();
      title.select();
    });
    this.q(".nt-del").addEventListener("click", () => {
      const n = this.notes;
      if (n.scripts.length < 2) return;
      n.scripts = n.scripts.filter((s) => s.id !== this.active().id);
      n.activeId = n.scripts[0].id;
      this.scheduleSave();
      this.refreshNotesPage();
    });
    title.addEventListener("input", () => {
      this.active().title = title.value;
      this.scheduleSave();
    });
    title.addEventListener("change", () => this.refreshNotesPage());
    text.addEventListener("input", () => {
      if (text.value.length > MAX_SCRIPT_CHARS) {
        const at = text.selectionStart;
        text.value = text.value.slice(0, MAX_SCRIPT_CHARS);
        text.setSelectionRange(Math.min(at, MAX_SCRIPT_CHARS), Math.min(at, MAX_SCRIPT_CHARS));
      }
      this.active().text = text.value;
      this.scheduleSave();
    });
    this.q(".nt-start").addEventListener("click", () => this.openPrompter());
    this.q(".nt-slower").addEventListener("click", () => this.changeSpeed(-1));
    this.q(".nt-faster").addEventListener("click", () => this.changeSpeed(1));
    this.q(".nt-voice").addEventListener("click", () => this.toggleVoiceSync());

    // The strip.
    this.q(".pr-play").addEventListener("click", () => this.togglePrompter());
    this.q(".pr-slower").addEventListener("click", () => this.changeSpeed(-1));
    this.q(".pr-faster").addEventListener("click", () => this.changeSpeed(1));
    this.q(".pr-smaller").addEventListener("click", () => this.changeFontSize(-2));
    this.q(".pr-bigger").addEventListener("click", () => this.changeFontSize(2));
    this.q(".pr-voice").addEventListener("click", () => this.toggleVoiceSync());
    this.q(".pr-close").addEventListener("click", () => this.closePrompter());
    this.q(".pr-mic").addEventListener("click", () => setMicFromButton(this.ctx, this.mic));
    this.q(".pr-viewport").addEventListener(
      "wheel",
      (e) => {
        e.preventDefault();
        this.p.target = null;
        this.setOffset(this.p.offset + e.deltaY * 0.5);
      },
      { passive: false },
    );
    document.addEventListener("keydown", this.onKey, true);
    this.refreshPrompterMic();
  }

  render(): void {
    if (this.p.on) {
      this.applyLook();
      this.setOffset(this.p.offset);
      this.ctx.backend.call("set_capture_hidden", { hidden: this.notes.hideFromShare }).catch(() => {});
    }
    this.refreshNotesPage();
  }

  /** Brings the page's fields up to date; a field being typed in is left alone. */
  refreshNotesPage(): void {
    const n = this.notes;
    const active = this.active();
    const pick = this.q<HTMLSelectElement>(".nt-pick");
    pick.innerHTML = n.scripts
      .map(
        (s) =>
          `<option value="${escapeHtml(s.id)}"${s.id === active.id ? " selected" : ""}>${escapeHtml(
            s.title || "Untitled",
          )}</option>`,
      )
      .join("");
    const title = this.q<HTMLInputElement>(".nt-title");
    const text = this.q<HTMLTextAreaElement>(".nt-text");
    if (document.activeElement !== title) title.value = active.title;
    if (document.activeElement !== text) text.value = active.text;
    setText(this.q(".nt-speed-val"), String(n.speed));
    this.q(".nt-voice").classList.toggle("on", n.voice);
    // This desktop may not be able to hide the notes: then the page says they can be seen.
    this.q(".nt-hidden").hidden = !(n.hideFromShare && this.captureHiding);
    this.q(".nt-visible").hidden = this.captureHiding;
    this.q<HTMLButtonElement>(".nt-del").disabled = n.scripts.length < 2;
  }

  private scheduleSave(): void {
    clearTimeout(this.saveTimer);
    this.saveTimer = window.setTimeout(() => this.ctx.save(), 500);
  }

  // --- what the island asks --------------------------------------------------------------------

  signals(s: Signals): void {
    s.prompterOn = this.p.on;
  }

  box(view: ViewName): { w: number; h: number } | undefined {
    if (view !== "prompter") return undefined;
    const [w, h] = prompterSize(this.notes.width, this.notes.fontSize);
    return { w, h };
  }

  /** Called whenever the call state changes: a call that starts may offer the notes. */
  offerNotesForCall(inCall: boolean): void {
    if (!inCall) {
      this.p.offeredForCall = false;
      return;
    }
    const script = this.active();
    const offer = shouldOffer({
      prompterOn: this.p.on,
      offered: this.p.offeredForCall,
      offerInCalls: this.notes.offerInCalls,
      scriptId: script.id,
      scriptText: script.text,
    });
    if (!offer) return;
    this.p.offeredForCall = true;
    this.ctx.notice({
      kind: "info",
      icon: "notes",
      ms: 9000,
      urgent: false,
      title: "Call started",
      sub: `Open your notes: ${script.title || "Untitled"}`,
      action: { label: "Open", run: () => this.openPrompter() },
    });
  }

  // --- the prompter ----------------------------------------------------------------------------

  openPrompter(): void {
    if (this.p.on) return;
    (document.activeElement as HTMLElement | null)?.blur?.();
    const p = this.p;
    p.on = true;
    p.playing = !this.notes.voice;
    p.offset = 0;
    p.target = null;
    p.current = -1;
    this.buildText();
    this.applyLook();
    this.setOffset(0);
    if (this.notes.hideFromShare) this.ctx.backend.call("set_capture_hidden", { hidden: true }).catch(() => {});
    if (this.notes.voice) this.startVoiceSync();
    this.showStatus();
    this.refreshPrompterMic();
    p.lastFrame = 0;
    requestAnimationFrame(this.frame);
    this.ctx.render();
  }

  closePrompter(): void {
    if (!this.p.on) return;
    this.p.on = false;
    this.p.playing = false;
    this.stopVoiceSync();
    this.ctx.backend.call("set_capture_hidden", { hidden: false }).catch(() => {});
    this.ctx.render();
  }

  togglePrompter(): void {
    if (!this.p.on) return this.openPrompter();
    this.p.playing = !this.p.playing;
    this.showStatus();
  }

  private buildText(): void {
    const paras = splitSentences(this.active().text);
    const box = this.q(".pr-text");
    let n = 0;
    if (paras.length === 0) {
      box.innerHTML = `<p><span data-s="0">${escapeHtml(EMPTY_SCRIPT_TEXT)}</span></p>`;
      this.p.sentences = ["Your script is empty"];
    } else {
      box.innerHTML = paras
        .map((para) => `<p>${para.map((s) => `<span data-s="${n++}">${escapeHtml(s)}</span>`).join(" ")}</p>`)
        .join("");
      this.p.sentences = paras.flat();
    }
    this.spans = [...box.querySelectorAll("span")] as HTMLElement[];
    this.textHeight = 0;
  }

  private applyLook(): void {
    const n = this.notes;
    const [w, h] = prompterSize(n.width, n.fontSize);
    const view = this.q(".v-prompter");
    setStyle(view, "width", `${w}px`);
    setStyle(view, "height", `${h}px`);
    setStyle(view, "--pfs", `${n.fontSize}px`);
    view.classList.toggle("mirror", n.mirror);
    setText(this.q(".pr-speed"), String(n.speed));
    this.q(".pr-voice").classList.toggle("on", n.voice);
    this.q(".pr-hide").hidden = !(n.hideFromShare && this.captureHiding);
    this.q(".pr-text").classList.toggle("voice", n.voice);
    this.textHeight = 0;
  }

  /** Moves the text up by `x` pixels (within the text) and marks the sentence being read. */
  setOffset(x: number): void {
    const text = this.q(".pr-text");
    if (!this.textHeight) this.textHeight = text.offsetHeight;
    const limit = Math.max(0, this.textHeight - 20);
    const offset = Math.min(limit, Math.max(0, x));
    this.p.offset = offset;
    const mirror = this.notes.mirror ? " scaleX(-1)" : "";
    text.style.transform = `translateY(${-offset}px)${mirror}`;
    let mark = -1;
    if (this.notes.voice) {
      mark = this.p.current;
    } else {
      mark = this.spans.findIndex((s) => s.offsetTop + s.offsetHeight > offset + 4);
    }
    for (const [i, s] of this.spans.entries()) {
      if (s.classList.contains("cur") !== (i === mark)) s.classList.toggle("cur", i === mark);
    }
  }

  private frame = (now: number): void => {
    const p = this.p;
    if (!p.on) return;
    const dt = frameStep(p.lastFrame, now);
    p.lastFrame = now;
    if (p.target !== null) {
      const diff = p.target - p.offset;
      this.setOffset(p.offset + diff * Math.min(1, dt * 5));
      if (Math.abs(diff) < 0.5) p.target = null;
    } else if (p.playing && !this.notes.voice) {
      this.setOffset(p.offset + scrollRate(this.notes.speed, this.notes.fontSize) * dt);
    }
    requestAnimationFrame(this.frame);
  };

  private showStatus(): void {
    const p = this.p;
    this.q(".pr-play").innerHTML = p.playing ? icons.pause : icons.play;
    let status = "";
    if (this.notes.voice) {
      if (p.voice === "listening") status = "Following your voice";
      else if (p.voice === "starting") status = "Starting voice sync…";
      else if (p.voice === "error") status = p.voiceMsg || "Voice sync unavailable";
    } else {
      status = p.playing ? "" : "Paused";
    }
    const el = this.q(".pr-status");
    setText(el, status);
    el.classList.toggle("bad", p.voice === "error");
  }

  /** The strip's microphone badge: only in a call, red while muted. */
  refreshPrompterMic(): void {
    const badge = this.q(".pr-mic");
    if (!badge) return; // the microphone may report before the strip is built
    const call = inCall(this.mic);
    const [, tone] = micTone(this.mic);
    badge.hidden = !call;
    if (!call) return;
    badge.dataset.tone = tone;
    const muted = tone === "red";
    const ico = this.q(".pr-mic-ico");
    const svg = muted ? icons.micOff : icons.mic;
    if (ico.dataset.icon !== String(muted)) {
      ico.innerHTML = svg;
      ico.dataset.icon = String(muted);
    }
    setText(this.q(".pr-mic-label"), muted ? "Muted" : "Live");
  }

  changeSpeed(step: number): void {
    this.notes.speed = clampSpeed(this.notes.speed + step);
    this.applyLook();
    this.refreshNotesPage();
    this.scheduleSave();
  }

  changeFontSize(step: number): void {
    this.notes.fontSize = clampFontSize(this.notes.fontSize + step);
    this.applyLook();
    this.setOffset(this.p.offset);
    this.scheduleSave();
    this.ctx.render();
  }

  toggleVoiceSync(): void {
    const n = this.notes;
    n.voice = !n.voice;
    this.scheduleSave();
    this.applyLook();
    this.refreshNotesPage();
    if (this.p.on) {
      if (n.voice) {
        this.p.playing = false;
        this.startVoiceSync();
      } else {
        this.stopVoiceSync();
        this.p.playing = true;
      }
    }
    this.showStatus();
  }

  private onKey = (e: KeyboardEvent): void => {
    if (!this.p.on) return;
    const t = e.target as HTMLElement | null;
    if (t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.tagName === "SELECT")) return;
    const act: Record<string, () => void> = {
      " ": () => this.togglePrompter(),
      ArrowUp: () => this.changeSpeed(1),
      ArrowDown: () => this.changeSpeed(-1),
      Escape: () => this.closePrompter(),
    };
    const run = act[e.key];
    if (!run) return;
    e.preventDefault();
    e.stopPropagation();
    run();
  };

  // --- voice sync ------------------------------------------------------------------------------

  private startVoiceSync(): void {
    const p = this.p;
    p.voice = "starting";
    p.current = -1;
    this.ctx.backend.call("notes_voice_start", { sentences: p.sentences }).catch((e) => {
      p.voice = "error";
      p.voiceMsg = errorText(e);
      this.showStatus();
    });
    this.showStatus();
  }

  private stopVoiceSync(): void {
    if (this.p.voice !== "off") this.ctx.backend.call("notes_voice_stop").catch(() => {});
    this.p.voice = "off";
    this.showStatus();
  }

  onVoiceEvent = (e: VoiceEvent): void => {
    const p = this.p;
    if (!p.on || !this.notes.voice) return;
    if (e.kind === "listening") {
      p.voice = "listening";
    } else if (e.kind === "error") {
      p.voice = "error";
      p.voiceMsg = e.message ?? "";
    } else if (e.kind === "match" && typeof e.index === "number") {
      if (!acceptMatch(p.current, e.index, e.confidence)) return;
      p.current = e.index;
      const span = this.spans.find((s) => Number(s.dataset.s) === e.index);
      if (span) p.target = Math.max(0, span.offsetTop - 2);
      this.setOffset(p.offset);
    }
    this.showStatus();
  };
}
