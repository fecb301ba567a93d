// The island: its own state, the rule that picks the view, one function that draws it, and the
// loop. What the pages show and know stays in the pages; the island asks them through `Page`.
import "./styles/island.css";
import { announce } from "./announce";
import { errorText, type Backend, type FileDrag, type Handlers } from "./backend/types";
import type { Settings } from "./settings";
import type { InterfaceContext, Notice } from "./context";
import { setAttr, setHtmlOnce, setStyle, setText, scope } from "./helpers";
import { icons, type IconName } from "./icons";
import { calmSignals, type CompactLine, type CompactPart, type Page, type Part, type Signals } from "./pages/page";
import {
  VIEW_RANK,
  bodyShape,
  chooseView,
  coveringShape,
  compactMode,
  newIslandModel,
  viewBox,
  wantedWindow,
  type BodyShape,
  type CompactMode,
  type IslandModel,
  type PageName,
  type ViewName,
} from "./views";

const SIZE_SCALE: Record<string, number> = { small: 0.9, medium: 1, large: 1.15 };
const sameShape = (a: BodyShape, b: BodyShape) =>
  a.top === b.top && a.width === b.width && a.height === b.height && a.radius === b.radius;
export const sizeScale = (size: unknown) => (typeof size === "string" && size in SIZE_SCALE ? SIZE_SCALE[size] : 1);

const RING_SMALL = 2 * Math.PI * 8;

const COMPACT_PARTS: readonly CompactPart[] = [
  "c-mic",
  "c-ico",
  "c-timer-ico",
  "c-art",
  "c-clock",
  "c-bars",
  "c-text",
  "c-join",
];

export class Island {
  readonly m: IslandModel = newIslandModel();

  private root!: HTMLElement;
  private dom = scope(document);
  private el = <T extends HTMLElement = HTMLElement>(sel: string) => this.dom.q<T>(sel);
  private all = <T extends HTMLElement = HTMLElement>(sel: string) => this.dom.qa<T>(sel);
  /** What the interface's modules share; the island's own ways to show things are in it. */
  readonly ctx: InterfaceContext;
  private lastSize = { width: 0, height: 0 };
  private lastShape: BodyShape = { top: 0, width: 0, height: 0, radius: 0 };
  private timers = { hover: 0, leave: 0, shrink: 0, wake: 0, toast: 0 };
  private loopTimer = 0;
  private ticks = 0;

  private pages: readonly Page[] = [];
  private parts: readonly Part[] = [];

  readonly events = {
    "file-drag": (d: FileDrag) => this.onFileDrag(d),
    "open-settings": () => this.openTab("settings:general", 10_000),
    fullscreen: (on: boolean) => this.setFullscreen(on),
  } satisfies Partial<Handlers>;

  constructor(backend: Backend, settings: Settings) {
    this.ctx = {
      backend,
      settings,
      platform: null,
      render: () => this.render(),
      toast: (text) => this.toast(text),
      save: () => {
        backend
          .call("save_json", { name: "settings", value: this.ctx.settings })
          .catch((e) => this.toast(`Settings not saved: ${errorText(e)}`));
      },
      notice: (n) => this.notice(n),
      openTab: (spec, ms) => this.openTab(spec, ms),
      collapse: () => this.collapse(),
      accent: (colour) => this.setAccent(colour),
    };
  }

  /** Takes the pages (in the order of their tabs) and the parts that show only in its own views,
   * once their markup is in the document. Nothing is drawn before. */
  mount(pages: readonly Page[], others: readonly Part[] = []): void {
    this.root = document.getElementById("island")!;
    this.dom = scope(this.root);
    this.pages = pages;
    this.parts = [...pages, ...others];
  }

  // --- what the pages say ------------------------------------------------------------------

  signals(now = Date.now()): Signals {
    const s = calmSignals();
    for (const p of this.parts) p.signals?.(s, now);
    return s;
  }

  private modeOf(s: Signals): CompactMode {
    return compactMode(s.inCall, s.meetingSoon, s.earbudsCompact, s.playing, s.timerActive);
  }

  view(now = Date.now(), s = this.signals(now)): ViewName {
    const situation = {
      timerDone: s.timerDone,
      prompterOn: s.prompterOn,
      earbudsPopup: s.earbudsPopup,
      peek: s.peek,
      compactMode: this.modeOf(s),
    };
    return chooseView(this.m, situation, now);
  }

  // --- drawing -----------------------------------------------------------------------------

  render = (): void => {
    if (!this.root) return;
    if (document.scrollingElement && (scrollX || scrollY)) scrollTo(0, 0);
    const now = Date.now();
    const s = this.signals(now);
    const view = this.view(now, s);
    const previous = this.m.view;
    this.m.view = view;
    const mode = this.modeOf(s);
    const height = this.pages.find((p) => p.name === this.m.tab)?.tab.height ?? 186;
    const own = this.parts.map((p) => p.box?.(view)).find((b) => b !== undefined);
    const box = viewBox(view, mode, s.shelfCount, height, own);
    const r = this.root;
    r.dataset.view = view;
    r.dataset.tab = this.m.tab;
    setStyle(r, "--w", `${box.w}px`);
    setStyle(r, "--h", `${box.h}px`);
    setStyle(r, "--r", `${box.r}px`);
    setStyle(r, "--xh", `${height}px`);
    r.classList.toggle("growing", VIEW_RANK.indexOf(view) >= VIEW_RANK.indexOf(previous));
    r.classList.toggle("has-media", s.hasMedia);
    r.classList.toggle("playing", s.playing);
    r.classList.toggle("timer-active", s.timerActive);
    r.classList.toggle("has-shelf", s.shelfCount > 0);
    setText(this.el(".idle-count"), String(s.shelfCount));
    r.classList.toggle("mic-muted", s.micMuted);
    r.classList.toggle("mic-live", s.micLive);
    r.classList.toggle("notes-on", s.prompterOn);
    if (this.m.notice) r.dataset.ntone = this.m.notice.tone ?? "";
    this.drawCompact(mode, s, now);
    for (const t of this.all(".tab")) {
      const on = t.dataset.page === this.m.tab;
      t.classList.toggle("on", on);
      t.setAttribute("aria-selected", String(on));
      // One tab in the Tab order, the shown one; the arrow keys move between them.
      setAttr(t, "tabindex", on ? "0" : "-1");
    }
    // What does not show takes neither the keys' focus nor a screen reader's: the other views
    // and, in the panel, the other pages. (Written only when it changes: this runs every frame.)
    const inert = (el: HTMLElement, on: boolean) => {
      if (el.inert !== on) el.inert = on;
    };
    for (const v of this.all(".v")) inert(v, !v.classList.contains(`v-${view}`));
    for (const p of this.all(".pg")) inert(p, view !== "expanded" || p.dataset.page !== this.m.tab);
    this.fitWindow(box.w, box.h, box.r);
    this.keepLoop(now);
    clearTimeout(this.timers.wake);
    const next = [this.m.pinnedUntil, this.m.noticeUntil, ...this.parts.map((p) => p.wakeAt?.() ?? 0)].filter(
      (t) => t > now,
    );
    if (next.length) this.timers.wake = window.setTimeout(this.render, Math.min(...next) - now + 20);
  };

  /** Window and body shape grow at once; they shrink 700 ms after the last render, when the
   * island's own animation ended. */
  private fitWindow(w: number, h: number, r: number): void {
    const scale = sizeScale(this.ctx.settings.size);
    const want = wantedWindow(w, h, scale);
    const wantShape = bodyShape(w, h, r, scale);
    const grow = {
      width: Math.max(want.width, this.lastSize.width),
      height: Math.max(want.height, this.lastSize.height),
    };
    const send = (s: { width: number; height: number }, shape: BodyShape) => {
      if (s.width !== this.lastSize.width || s.height !== this.lastSize.height) {
        this.lastSize = s;
        this.ctx.backend
          .call("set_island_size", { width: Math.ceil(s.width), height: Math.ceil(s.height) })
          .catch(() => {});
      }
      if (!sameShape(shape, this.lastShape)) {
        this.lastShape = shape;
        this.ctx.backend.call("set_island_shape", { ...shape }).catch(() => {});
      }
    };
    send(grow, this.lastShape.width ? coveringShape(wantShape, this.lastShape) : wantShape);
    clearTimeout(this.timers.shrink);
    this.timers.shrink = window.setTimeout(() => send(want, wantShape), 700);
  }

  private setAccent(colour: string | null): void {
    if (!this.root) return;
    if (colour) this.root.style.setProperty("--accent", colour);
    else this.root.style.removeProperty("--accent");
    this.root.classList.toggle("art-colour", !!colour);
  }

  /** The compact line: the island clears it, the pages add their parts for the mode. */
  private drawCompact(mode: CompactMode, signals: Signals, now: number): void {
    const r = this.root;
    r.dataset.cmode = mode;
    if (!mode) return;
    r.classList.remove("c-has-join");
    const title = this.el(".c-title");
    const text = this.el(".c-text");
    const shown = new Set<CompactPart>();
    let titleText = "";
    let tone: "red" | "green" | "amber" | undefined;
    let textText = "";
    let small = false;
    const line: CompactLine = {
      mode,
      signals,
      show: (part) => shown.add(part),
      title: (t, tn) => {
        titleText = t;
        tone = tn;
      },
      text: (t, sm = false) => {
        shown.add("c-text");
        textText = t;
        small = sm;
      },
      icon: (svg) => {
        shown.add("c-ico");
        setHtmlOnce(this.el(".c-ico"), svg);
      },
      join: (label) => {
        shown.add("c-join");
        r.classList.add("c-has-join");
        this.el(".c-join").title = label;
      },
      clock: (t) => {
        shown.add("c-clock");
        setText(this.el(".c-clock"), t);
      },
      ring: (share) => {
        shown.add("c-timer-ico");
        const arc = this.el(".c-timer-ico .ring-arc");
        setStyle(arc, "stroke-dasharray", `${RING_SMALL}`);
        setStyle(arc, "stroke-dashoffset", `${(RING_SMALL * (1 - share)).toFixed(2)}`);
      },
      mic: (muted) => {
        shown.add("c-mic");
        const btn = this.el(".c-mic");
        setHtmlOnce(btn, muted ? icons.micOff : icons.mic);
        setAttr(btn, "aria-pressed", String(muted));
        const t = muted ? "red" : "green";
        if (btn.dataset.tone !== t) btn.dataset.tone = t;
      },
    };
    for (const p of this.parts) p.compact?.(line, now);
    setText(title, titleText);
    title.classList.toggle("tone-red", tone === "red");
    title.classList.toggle("tone-green", tone === "green");
    title.classList.toggle("tone-amber", tone === "amber");
    setText(text, textText);
    text.classList.toggle("small", small);
    for (const part of COMPACT_PARTS) this.el(`.v-compact .${part}`).classList.toggle("hide", !shown.has(part));
  }

  // --- notices and toasts ------------------------------------------------------------------

  notice = (n: Notice): void => {
    if (!this.root) return;
    this.m.notice = n;
    this.m.noticeUntil = Date.now() + (n.ms ?? 4000);
    setHtmlOnce(this.el(".n-ico"), icons[n.icon as IconName] ?? icons.bell);
    setText(this.el(".n-title"), n.title);
    setText(this.el(".n-sub"), n.sub ?? "");
    const act = this.el<HTMLButtonElement>(".n-act");
    act.hidden = !n.action;
    act.textContent = n.action?.label ?? "";
    announce([n.title, n.sub].filter(Boolean).join(". "), n.assertive);
    this.render();
  };

  toast = (text: string): void => {
    if (!this.root) return;
    if (this.m.view !== "expanded") return this.toastAsNotice(text);
    const t = document.getElementById("toast")!;
    t.textContent = text;
    t.classList.add("show");
    // A later toast replaces the earlier one and is shown for its whole time.
    clearTimeout(this.timers.toast);
    this.timers.toast = window.setTimeout(() => t.classList.remove("show"), 2200);
  };

  /** Outside the panel a toast is a short notice; one already showing is not cut short by it. */
  private toastAsNotice(text: string): void {
    const wait = this.m.noticeUntil - Date.now();
    if (this.m.notice && wait > 0) {
      window.setTimeout(() => this.toast(text), wait + 50);
      return;
    }
    this.notice({ kind: "info", icon: "bell", title: text, sub: "", ms: 3000 });
  }

  // --- pointer, tabs, loop -------------------------------------------------------------------

  openTab = (spec: string, ms = 10_000): void => {
    const [page, part] = spec.split(":");
    this.showPage(page as PageName, part);
    this.m.pinnedUntil = Date.now() + ms;
    this.render();
  };

  /** Closes the panel the pointer holds open (after the timer's alert was dismissed, say). */
  collapse = (): void => {
    this.m.hovered = false;
    this.render();
  };

  private showPage(name: PageName, part?: string): void {
    this.m.tab = name;
    const page = this.pages.find((p) => p.name === name);
    page?.render(Date.now());
    page?.opened?.(part);
  }

  private onFileDrag = (d: FileDrag): void => {
    if (this.signals().draggingOut) return;
    if (d.type === "enter") {
      this.m.dragIn = true;
      setText(this.el(".d-title"), d.count > 1 ? `Drop ${d.count} files to park` : "Drop to park");
    } else if (d.type === "leave") {
      this.m.dragIn = false;
    } else {
      // The shelf page parks the files.
      this.m.dragIn = false;
      this.m.tab = "shelf";
      this.m.pinnedUntil = Date.now() + 2600;
    }
    this.render();
  };

  private setFullscreen = (on: boolean): void => {
    this.m.fullscreen = on;
    this.applyVisibility();
  };

  applyVisibility(): void {
    this.ctx.backend
      .call("set_island_visible", { on: !(this.ctx.settings.hideInFullscreen && this.m.fullscreen) })
      .catch(() => {});
  }

  wire(): void {
    // The compact line's buttons belong to the parts that put them there.
    for (const part of ["c-mic", "c-join"] as const) {
      this.el(`.${part}`).addEventListener("click", () => {
        for (const p of this.parts) p.compactAction?.(part);
      });
    }
    const r = this.root;
    r.addEventListener("pointerenter", () => {
      clearTimeout(this.timers.leave);
      const open = () => {
        // A notice with a button stays under the pointer until it ends: the user came to press
        // it, and the panel opening over it would take the button away.
        if (this.m.view === "notice" && this.m.notice?.action) {
          this.timers.hover = window.setTimeout(open, Math.max(90, this.m.noticeUntil - Date.now()));
          return;
        }
        this.m.hovered = true;
        this.render();
      };
      this.timers.hover = window.setTimeout(open, 90);
    });
    r.addEventListener("pointerleave", () => {
      clearTimeout(this.timers.hover);
      this.timers.leave = window.setTimeout(() => {
        const f = document.activeElement;
        // Typing into a field keeps the island open; a multi-line text does not count. So does
        // a user who moves with the keys (Escape folds it): a text area the mouse clicked into
        // matches :focus-visible too, so it never counts as the keys' focus.
        const keys = f?.tagName !== "TEXTAREA" && f?.matches(":focus-visible");
        if (f && r.contains(f) && (f.tagName === "INPUT" || f.tagName === "SELECT" || keys)) return;
        this.m.hovered = false;
        this.m.pinnedUntil = 0;
        this.render();
      }, 420);
    });
    r.addEventListener("click", (e) => {
      const t = e.target as HTMLElement;
      if (t.closest(".c-mic, .c-join, .n-act") || this.m.view === "prompter") return;
      if (this.m.view === "notice") {
        if (!this.m.notice?.action) {
          this.m.noticeUntil = 0;
          this.render();
        }
        return;
      }
      if (["idle", "compact", "peek", "device"].includes(this.m.view)) {
        e.stopPropagation();
        this.m.hovered = true;
        this.render();
      }
    });
    this.el(".n-act").addEventListener("click", () => {
      const run = this.m.notice?.action?.run;
      this.m.noticeUntil = 0;
      this.render();
      run?.();
    });
    for (const t of this.all(".tab")) {
      t.addEventListener("click", () => {
        this.showPage(t.dataset.page as PageName);
        this.render();
      });
    }
    this.wireKeyboard();
    addEventListener("scroll", () => scrollTo(0, 0));
    // The island must never navigate away when a file is dropped on the page itself.
    for (const type of ["dragover", "drop"]) addEventListener(type, (e) => e.preventDefault());
    this.keepLoop(Date.now());
  }

  /** The island without a mouse: once the user gave it the focus (a click into it), the panel
   * stays open while the focus is inside, the arrow keys move between the tabs (each shows its
   * page), and Escape folds the panel and lets the focus go. */
  private wireKeyboard(): void {
    const r = this.root;
    // Only the keys' focus: a click's (on a notice's button, say) leaves the views as they are.
    r.addEventListener("focusin", (e) => {
      if (this.m.view === "expanded" || !(e.target as Element).matches(":focus-visible")) return;
      this.m.hovered = true;
      this.render();
    });
    // The user went to another window: a panel held open by the keys folds.
    addEventListener("blur", () => {
      if (!this.m.hovered || r.matches(":hover")) return;
      this.m.hovered = false;
      this.render();
    });
    r.addEventListener("keydown", (e) => {
      if (e.key === "Escape") {
        this.m.hovered = false;
        this.m.pinnedUntil = 0;
        (document.activeElement as HTMLElement | null)?.blur();
        this.render();
        // The keyboard goes back to the window the user came from.
        this.ctx.backend.call("give_back_focus").catch(() => {});
        return;
      }
      const tab = (e.target as HTMLElement).closest<HTMLElement>(".tab");
      if (!tab) return;
      const tabs = this.all<HTMLElement>(".tab");
      const at = tabs.indexOf(tab);
      const to =
        e.key === "ArrowRight"
          ? at + 1
          : e.key === "ArrowLeft"
            ? at - 1
            : e.key === "Home"
              ? 0
              : e.key === "End"
                ? tabs.length - 1
                : null;
      if (to === null) return;
      e.preventDefault();
      const next = tabs[(to + tabs.length) % tabs.length];
      this.showPage(next.dataset.page as PageName);
      this.render();
      next.focus();
    });
  }

  /** The 250 ms loop runs while anything on the island moves or counts; an idle island with
   * nothing to wait for sleeps, so that it costs no CPU. Timed states wake it by rendering. */
  private keepLoop(now: number): void {
    const needed = this.m.view !== "idle" || this.parts.some((p) => p.needsTicks?.(now));
    if (needed && !this.loopTimer) this.loopTimer = window.setInterval(() => this.loop(), 250);
    if (!needed && this.loopTimer) {
      clearInterval(this.loopTimer);
      this.loopTimer = 0;
    }
  }

  private loop(): void {
    const now = Date.now();
    const expanded = this.m.view === "expanded";
    for (const p of this.parts) p.tick?.(now, expanded && "name" in p && this.m.tab === p.name);
    // The compact line follows every turn (a countdown shows seconds); the view is looked at
    // once a second.
    const s = this.signals(now);
    if (this.m.view === "compact") this.drawCompact(this.modeOf(s), s, now);
    if (++this.ticks % 4 !== 0) return;
    if (this.view(now, s) !== this.m.view) this.render();
    this.keepLoop(now);
  }
}
