// The island: one state record, one function that draws it, and the wiring of its own pages.
import type { FileDrag, MediaRecord, MicStatus, ShelfItem } from "./backend/types";
import { errorText } from "./backend/types";
import type { InterfaceContext, Notice } from "./context";
import { durationText, escapeHtml, setHtmlOnce } from "./helpers";
import { icons, type IconName } from "./icons";
import { accentFromPixels, appName, progressAt } from "./media";
import { badgeText, extensionOf, hueOf, sizeText } from "./shelf";
import { FocusTimer, PRESETS, countdownText, playDoneChime } from "./timer";
import {
  VIEW_RANK,
  chooseView,
  compactMode,
  inCall,
  newIslandModel,
  pageHeight,
  viewBox,
  wantedWindow,
  type CompactMode,
  type IslandModel,
  type PageName,
  type ViewName,
} from "./views";

export const SIZE_SCALE: Record<string, number> = { small: 0.9, medium: 1, large: 1.15 };
export const sizeScale = (size: unknown) =>
  typeof size === "string" && size in SIZE_SCALE ? SIZE_SCALE[size] : 1;

/** Writes only what changed: an unchanged write still costs the web view a repaint. */
function setText(el: Element, text: string): void {
  if (el.textContent !== text) el.textContent = text;
}
const written = new WeakMap<HTMLElement, Map<string, string>>();
function setStyle(el: HTMLElement, prop: string, value: string): void {
  let props = written.get(el);
  if (!props) written.set(el, (props = new Map()));
  if (props.get(prop) === value) return;
  props.set(prop, value);
  el.style.setProperty(prop, value);
}

const RING_BIG = 2 * Math.PI * 52;
const RING_SMALL = 2 * Math.PI * 8;

export class Island {
  readonly m: IslandModel = newIslandModel();
  readonly timer = new FocusTimer();
  mic: MicStatus | null = null;
  /** Filled in by later areas (meeting, earbuds, prompter); calm until then. */
  hooks = {
    meetingSoon: () => false,
    soonMeeting: (): { title: string; start: number; joinUrl: string | null; joinKind: string | null } | null => null,
    joinSoon: () => {},
    earbudsPopup: () => false,
    earbudsCompact: () => false,
    prompterOn: () => false,
    onCallChange: (_inCall: boolean) => {},
    checkMeetingStart: () => {},
    refreshPage: (_page: PageName) => {},
    settingsSection: (_name: string) => {},
  };

  private el = (sel: string) => this.root.querySelector(sel) as HTMLElement;
  private all = (sel: string) => [...this.root.querySelectorAll(sel)] as HTMLElement[];
  private root: HTMLElement;
  private lastSize = { width: 0, height: 0 };
  private lastInCall = false;
  private timers = { hover: 0, leave: 0, shrink: 0, wake: 0, toast: 0 };
  private accentCache = new Map<string, string>();
  private press: { x: number; y: number; paths: string[] } | null = null;
  private ticks = 0;

  constructor(private ctx: InterfaceContext) {
    this.root = document.getElementById("island")!;
    this.timer.onChange = () => {
      this.renderTimer();
      this.render();
    };
    this.timer.onDone = () => {
      if (this.ctx.settings.timerSound) playDoneChime();
    };
  }

  // --- drawing ---------------------------------------------------------------------------

  compactMode(): CompactMode {
    return compactMode(
      inCall(this.mic),
      this.hooks.meetingSoon(),
      this.hooks.earbudsCompact(),
      !!this.m.media?.playing,
      this.timer.active,
    );
  }

  view(now = Date.now()): ViewName {
    return chooseView(
      this.m,
      {
        timerDone: this.timer.status === "done",
        timerActive: this.timer.active,
        prompterOn: this.hooks.prompterOn(),
        earbudsPopup: this.hooks.earbudsPopup(),
        compactMode: this.compactMode(),
      },
      now,
    );
  }

  render = (): void => {
    if (document.scrollingElement && (scrollX || scrollY)) scrollTo(0, 0);
    const now = Date.now();
    const view = this.view(now);
    const previous = this.m.view;
    this.m.view = view;
    const mode = this.compactMode();
    const box = viewBox(view, this.m, mode);
    const r = this.root;
    r.dataset.view = view;
    r.dataset.tab = this.m.tab;
    setStyle(r, "--w", `${box.w}px`);
    setStyle(r, "--h", `${box.h}px`);
    setStyle(r, "--r", `${box.r}px`);
    setStyle(r, "--xh", `${pageHeight(this.m.tab)}px`);
    r.classList.toggle("growing", VIEW_RANK.indexOf(view) >= VIEW_RANK.indexOf(previous));
    const call = inCall(this.mic);
    r.classList.toggle("has-media", !!this.m.media);
    r.classList.toggle("playing", !!this.m.media?.playing);
    r.classList.toggle("timer-active", this.timer.active);
    r.classList.toggle("has-shelf", this.m.shelf.length > 0);
    r.classList.toggle("mic-muted", !!this.mic?.hasMic && this.mic.muted);
    r.classList.toggle("mic-live", !!this.mic?.hasMic && this.mic.inUse && !this.mic.muted);
    if (this.m.notice) r.dataset.ntone = this.m.notice.tone ?? "";
    this.refreshCompact(mode);
    for (const t of this.all(".tab")) {
      const on = t.dataset.page === this.m.tab;
      t.classList.toggle("on", on);
      t.setAttribute("aria-selected", String(on));
    }
    const dot = this.el(".tab-dot");
    dot.classList.toggle("live", call);
    dot.dataset.tone = this.mic?.muted ? "red" : "green";
    r.classList.toggle("notes-on", this.hooks.prompterOn());
    if (call !== this.lastInCall) {
      this.lastInCall = call;
      this.hooks.onCallChange(call);
    }
    this.fitWindow(box.w, box.h);
    this.keepLoop();
    clearTimeout(this.timers.wake);
    const next = [this.m.peekUntil, this.m.pinnedUntil, this.m.noticeUntil].filter((t) => t > now);
    if (next.length) this.timers.wake = window.setTimeout(this.render, Math.min(...next) - now + 20);
  };

  /** Grow at once; shrink 700 ms after the last render, when the island's own animation ended. */
  private fitWindow(w: number, h: number): void {
    const want = wantedWindow(w, h, sizeScale(this.ctx.settings.size));
    const grow = {
      width: Math.max(want.width, this.lastSize.width),
      height: Math.max(want.height, this.lastSize.height),
    };
    const send = (s: { width: number; height: number }) => {
      this.lastSize = s;
      this.ctx.backend.setWindowSize(s.width, s.height).catch(() => {});
    };
    if (grow.width !== this.lastSize.width || grow.height !== this.lastSize.height) send(grow);
    clearTimeout(this.timers.shrink);
    this.timers.shrink = window.setTimeout(() => {
      if (want.width !== this.lastSize.width || want.height !== this.lastSize.height) send(want);
    }, 700);
  }

  private refreshCompact(mode: CompactMode): void {
    const r = this.root;
    r.dataset.cmode = mode;
    if (!mode) return;
    r.classList.remove("c-has-join");
    const title = this.el(".c-title");
    const call = mode === "call";
    title.classList.toggle("tone-red", call && !!this.mic?.muted);
    title.classList.toggle("tone-green", call && !this.mic?.muted);
    const show = new Set<string>();
    const text = this.el(".c-text");
    text.classList.toggle("small", call);
    if (mode === "call") {
      const mic = this.mic!;
      show.add("c-mic");
      const btn = this.el(".c-mic");
      setHtmlOnce(btn, mic.muted ? icons.micOff : icons.mic);
      const tone = mic.muted ? "red" : "green";
      if (btn.dataset.tone !== tone) btn.dataset.tone = tone;
      const apps = [...new Set(mic.apps.map(appName))].join(", ");
      const line = mic.muted
        ? mic.leaky.length
          ? "Muted? Check mic"
          : "Muted"
        : apps
          ? `Live · ${apps}`
          : "Live";
      setText(title, line);
      if (this.timer.active) show.add("c-clock");
      else if (this.m.media?.playing) show.add("c-bars");
      else {
        show.add("c-text");
        setText(text, mic.hotkeyOk ? mic.hotkey : "");
      }
    } else if (mode === "timer") {
      show.add("c-timer-ico").add("c-clock");
      setText(title, this.timer.label);
    } else if (mode === "both" || mode === "media") {
      show.add("c-art").add(mode === "both" ? "c-clock" : "c-bars");
      setText(title, this.m.media?.title || "Unknown title");
    } else if (mode === "meeting") {
      const m = this.hooks.soonMeeting();
      show.add("c-ico").add("c-text");
      setHtmlOnce(this.el(".c-ico"), icons.calendar);
      setText(title, m?.title ?? "");
      const now = Date.now();
      setText(text, m ? (m.start <= now ? "now" : `in ${durationText(m.start - now)}`) : "");
      if (m?.joinUrl) {
        show.add("c-join");
        r.classList.add("c-has-join");
        const join = this.el(".c-join");
        join.title = `Join on ${m.joinKind ?? "the web"}`;
      }
    } else if (mode === "earbuds") {
      show.add("c-ico");
      setHtmlOnce(this.el(".c-ico"), icons.buds);
    }
    for (const cls of ["c-mic", "c-ico", "c-timer-ico", "c-art", "c-clock", "c-bars", "c-text", "c-join"]) {
      const e = r.querySelector(`.v-compact .${cls}`) as HTMLElement | null;
      e?.classList.toggle("hide", !show.has(cls));
    }
  }

  // --- notices and toasts ------------------------------------------------------------------

  notice = (n: Notice): void => {
    this.m.notice = n;
    this.m.noticeUntil = Date.now() + (n.ms ?? 4000);
    setHtmlOnce(this.el(".n-ico"), icons[n.icon as IconName] ?? icons.bell);
    setText(this.el(".n-title"), n.title);
    setText(this.el(".n-sub"), n.sub ?? "");
    const act = this.el(".n-act") as HTMLButtonElement;
    act.hidden = !n.action;
    act.textContent = n.action?.label ?? "";
    this.render();
  };

  toast = (text: string): void => {
    const t = document.getElementById("toast")!;
    t.textContent = text;
    t.classList.add("show");
    // A later toast replaces the text, not the earlier one's hiding time.
    window.setTimeout(() => t.classList.remove("show"), 2200);
  };

  // --- timer -------------------------------------------------------------------------------

  renderTimer(now = Date.now()): void {
    const t = this.timer;
    const left = t.remainingMs(now);
    const share = t.status === "idle" ? 1 : t.fraction(now);
    const clock = countdownText(left);
    setText(this.el(".t-clock"), clock);
    setText(this.el(".c-clock"), clock);
    setText(this.el(".t-label"), t.status === "paused" ? "Paused" : t.label);
    const arc = (sel: string, c: number) => {
      const a = this.el(sel);
      setStyle(a, "stroke-dasharray", `${c}`);
      setStyle(a, "stroke-dashoffset", `${(c * (1 - share)).toFixed(2)}`);
    };
    arc(".t-svg .ring-arc", RING_BIG);
    arc(".c-timer-ico .ring-arc", RING_SMALL);
    const start = this.el(".t-start");
    setText(start, t.status === "running" ? "Pause" : t.status === "paused" ? "Resume" : "Start");
    start.classList.toggle("running", t.status === "running");
    for (const c of this.all(".preset")) c.classList.toggle("on", c.dataset.preset === t.presetId);
    setText(this.el(".a-sub"), `${t.label} · ${Math.round(t.durationMs / 60_000)} min`);
  }

  // --- media -------------------------------------------------------------------------------

  applyMedia = (rec: MediaRecord | null): void => {
    const key = rec ? `${rec.title}${rec.artist}` : "";
    const isNew = key !== this.m.trackKey;
    this.m.media = rec;
    this.m.trackKey = key;
    if (isNew && rec?.playing) this.m.peekUntil = Date.now() + 3200;
    if (!rec) this.m.peekUntil = 0;
    for (const a of this.all(".art")) {
      const img = a.querySelector("img")!;
      if (rec?.artUrl) {
        if (img.getAttribute("src") !== rec.artUrl) img.src = rec.artUrl;
        img.hidden = false;
        a.classList.remove("no-art");
      } else {
        img.removeAttribute("src");
        img.hidden = true;
        a.classList.add("no-art");
      }
    }
    if (isNew) this.artAccent(rec?.artUrl ?? null);
    const title = rec?.title || "Unknown title";
    const sub = rec ? rec.artist || rec.album || "" : "";
    setText(this.el(".p-title"), title);
    setText(this.el(".m-title"), title);
    this.el(".m-title").title = title;
    setText(this.el(".p-artist"), sub);
    setText(this.el(".m-artist"), sub);
    const app = rec ? appName(rec.app) : "";
    setText(this.el(".m-app"), app ? ` · ${app}` : "");
    const main = this.el(".m-btn.main");
    setHtmlOnce(main, rec?.playing ? icons.pause : icons.play);
    main.setAttribute("aria-label", rec?.playing ? "Pause" : "Play");
    const allowed = { prev: !!rec?.canPrev, next: !!rec?.canNext, playpause: !!rec?.canPlayPause };
    for (const b of this.all(".m-btn") as HTMLButtonElement[]) {
      b.disabled = !allowed[b.dataset.cmd as keyof typeof allowed];
    }
    this.el(".pg-media").classList.toggle("empty", !rec);
    this.renderProgress();
    this.render();
  };

  renderProgress(now = Date.now()): void {
    const p = progressAt(this.m.media, now);
    const row = this.el(".m-prog");
    setStyle(row, "visibility", p ? "visible" : "hidden");
    if (!p) return;
    setStyle(this.el(".m-fill"), "width", `${((p.positionMs / p.durationMs) * 100).toFixed(2)}%`);
    setText(this.el(".m-pos"), countdownText(p.positionMs));
    setText(this.el(".m-dur"), countdownText(p.durationMs));
  }

  private applyAccent(colour: string | null): void {
    if (colour) this.root.style.setProperty("--accent", colour);
    else this.root.style.removeProperty("--accent");
    this.root.classList.toggle("art-colour", !!colour);
  }

  private artAccent(url: string | null): void {
    if (!url) return this.applyAccent(null);
    const cached = this.accentCache.get(url);
    if (cached) return this.applyAccent(cached);
    const img = new Image();
    img.onload = () => {
      try {
        const c = document.createElement("canvas");
        c.width = c.height = 24;
        const g = c.getContext("2d", { willReadFrequently: true })!;
        g.drawImage(img, 0, 0, 24, 24);
        const colour = accentFromPixels(g.getImageData(0, 0, 24, 24).data);
        this.accentCache.set(url, colour);
        // A late image of an earlier track does not recolour the current one.
        if (this.m.media?.artUrl === url) this.applyAccent(colour);
      } catch {
        this.applyAccent(null);
      }
    };
    img.src = url;
  }

  // --- shelf -------------------------------------------------------------------------------

  renderShelf = (): void => {
    const items = this.m.shelf;
    const n = items.length;
    this.el(".pg-shelf").classList.toggle("empty", n === 0);
    setText(this.el(".idle-count"), String(n));
    setText(this.el(".tab-count"), n ? String(n) : "");
    const bytes = items.filter((i) => !i.isDir).reduce((s, i) => s + (Number(i.size) || 0), 0);
    setText(this.el(".s-sum"), n ? `${n} ${n === 1 ? "item" : "items"} · ${sizeText(bytes)}` : "");
    setText(this.el(".d-sub"), n
      ? `${n} already parked · drag them out again anywhere`
      : "Drag them out again anywhere");
    const tiles: string[] = [];
    if (n > 1) {
      tiles.push(`<div class="tile all" data-all="1" title="Drag all ${n} items at once">
        <span class="f-icon stack">${icons.stack}<b>${n}</b></span><span class="f-name">Drag all</span></div>`);
    }
    items.forEach((it, i) => {
      let icon: string;
      if (it.iconUrl) icon = `<img class="f-thumb" draggable="false" alt="" src="${escapeHtml(it.iconUrl)}">`;
      else if (it.isDir) icon = `<span class="f-folder">${icons.folder}</span>`;
      else {
        const hue = hueOf(extensionOf(it.name));
        icon = `<span class="f-badge" style="--hue:${hue}"><b>${escapeHtml(badgeText(it.name))}</b></span>`;
      }
      tiles.push(`<div class="tile" data-index="${i}" title="${escapeHtml(it.path)}">
        <button class="f-x" aria-label="Remove ${escapeHtml(it.name)} from shelf">${icons.close}</button>
        <span class="f-icon">${icon}</span><span class="f-name">${escapeHtml(it.name)}</span>
        <span class="f-size">${it.isDir ? "Folder" : sizeText(Number(it.size) || 0)}</span></div>`);
    });
    setHtmlOnce(this.el(".s-row"), tiles.join(""));
    this.render();
  };

  addToShelf = async (paths: string[]): Promise<void> => {
    const known = new Set(this.m.shelf.map((i) => i.path));
    const fresh = [...new Set(paths)].filter((p) => !known.has(p));
    if (fresh.length === 0) return;
    const described = await this.ctx.backend.describeFiles(fresh);
    const still = new Set(this.m.shelf.map((i) => i.path));
    this.m.shelf.push(...described.filter((d) => !still.has(d.path)));
    this.storeShelf();
  };

  removeFromShelf = (paths: string[]): void => {
    const gone = new Set(paths);
    this.m.shelf = this.m.shelf.filter((i) => !gone.has(i.path));
    this.storeShelf();
  };

  private storeShelf(): void {
    this.ctx.backend.saveShelf(this.m.shelf.map((i) => i.path)).catch(() => {});
    this.renderShelf();
  }

  setShelf(items: ShelfItem[]): void {
    this.m.shelf = items;
  }

  // --- pointer, tabs, loop -------------------------------------------------------------------

  openTab = (spec: string, ms = 10_000): void => {
    const [page, section] = spec.split(":");
    this.m.tab = page as PageName;
    if (page === "settings") this.hooks.settingsSection(section || "general");
    this.m.pinnedUntil = Date.now() + ms;
    this.render();
  };

  private onFileDrag = (d: FileDrag): void => {
    if (this.m.draggingOut) return;
    if (d.type === "enter") {
      this.m.dragIn = true;
      setText(this.el(".d-title"), d.count > 1 ? `Drop ${d.count} files to park` : "Drop to park");
    } else if (d.type === "leave") {
      this.m.dragIn = false;
    } else {
      this.m.dragIn = false;
      this.m.tab = "shelf";
      this.m.pinnedUntil = Date.now() + 2600;
      this.addToShelf(d.paths).catch((e) => this.toast(errorText(e)));
    }
    this.render();
  };

  private setFullscreen = (on: boolean): void => {
    this.m.fullscreen = on;
    this.applyVisibility();
  };

  applyVisibility(): void {
    this.ctx.backend.setVisible(!(this.ctx.settings.hideInFullscreen && this.m.fullscreen)).catch(() => {});
  }

  wire(): void {
    const r = this.root;
    const b = this.ctx.backend;
    r.addEventListener("pointerenter", () => {
      clearTimeout(this.timers.leave);
      this.timers.hover = window.setTimeout(() => {
        this.m.hovered = true;
        this.render();
      }, 90);
    });
    r.addEventListener("pointerleave", () => {
      clearTimeout(this.timers.hover);
      this.timers.leave = window.setTimeout(() => {
        const f = document.activeElement;
        // Typing into a field keeps the island open; a multi-line text does not count.
        if (f && r.contains(f) && (f.tagName === "INPUT" || f.tagName === "SELECT")) return;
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
    this.el(".c-mic").addEventListener("click", () => b.micToggle().catch((e) => this.toast(errorText(e))));
    this.el(".c-join").addEventListener("click", () => this.hooks.joinSoon());
    this.el(".n-act").addEventListener("click", () => {
      const run = this.m.notice?.action?.run;
      this.m.noticeUntil = 0;
      this.render();
      run?.();
    });
    for (const t of this.all(".tab")) {
      t.addEventListener("click", () => {
        this.m.tab = t.dataset.page as PageName;
        this.hooks.refreshPage(this.m.tab);
        this.render();
      });
    }
    // Timer page and alert.
    for (const c of this.all(".preset")) {
      c.addEventListener("click", () => this.timer.choose(PRESETS.find((p) => p.id === c.dataset.preset)!));
    }
    this.el(".t-minus").addEventListener("click", () => this.timer.adjust(-1));
    this.el(".t-plus").addEventListener("click", () => this.timer.adjust(1));
    this.el(".t-start").addEventListener("click", () => this.timer.toggle());
    this.el(".t-reset").addEventListener("click", () => this.timer.reset());
    this.el(".a-more").addEventListener("click", () => this.timer.adjust(5));
    this.el(".a-done").addEventListener("click", () => {
      this.timer.dismiss();
      this.m.hovered = false;
      this.render();
    });
    // Media controls.
    for (const btn of this.all(".m-btn")) {
      btn.addEventListener("click", () => {
        btn.classList.add("pressed");
        setTimeout(() => btn.classList.remove("pressed"), 180);
        b.mediaCommand(btn.dataset.cmd as "prev" | "next" | "playpause").catch(() => {});
      });
    }
    this.wireShelf();
    b.onMedia(this.applyMedia);
    b.onFileDrag(this.onFileDrag);
    b.onOpenSettings(() => this.openTab("settings:general", 10_000));
    b.onFullscreen(this.setFullscreen);
    addEventListener("scroll", () => scrollTo(0, 0));
    // The island must never navigate away when a file is dropped on the page itself.
    for (const type of ["dragover", "drop"]) addEventListener(type, (e) => e.preventDefault());
    this.keepLoop();
  }

  private wireShelf(): void {
    const row = this.el(".s-row");
    const pathsOf = (tile: HTMLElement | null): string[] => {
      if (!tile) return [];
      if (tile.dataset.all) return this.m.shelf.map((i) => i.path);
      const item = this.m.shelf[Number(tile.dataset.index)];
      return item ? [item.path] : [];
    };
    row.addEventListener("pointerdown", (e) => {
      const t = e.target as HTMLElement;
      if (e.button !== 0 || t.closest(".f-x")) return;
      const paths = pathsOf(t.closest(".tile"));
      this.press = paths.length ? { x: e.clientX, y: e.clientY, paths } : null;
    });
    addEventListener("pointermove", async (e) => {
      if (!this.press || this.m.draggingOut) return;
      if (Math.hypot(e.clientX - this.press.x, e.clientY - this.press.y) < 5) return;
      const { paths } = this.press;
      this.press = null;
      this.m.draggingOut = true;
      this.root.classList.add("dragging-out");
      try {
        if ((await this.ctx.backend.startDragOut(paths)) === "move") this.removeFromShelf(paths);
      } catch {
        // the shelf stays as it was
      } finally {
        this.m.draggingOut = false;
        this.root.classList.remove("dragging-out");
      }
    });
    addEventListener("pointerup", () => (this.press = null));
    row.addEventListener("dblclick", (e) => {
      const tile = (e.target as HTMLElement).closest(".tile") as HTMLElement | null;
      if (!tile || tile.dataset.all) return;
      const item = this.m.shelf[Number(tile.dataset.index)];
      if (item) this.ctx.backend.openFile(item.path).catch((err) => this.toast(errorText(err)));
    });
    row.addEventListener("click", (e) => {
      const x = (e.target as HTMLElement).closest(".f-x");
      if (!x) return;
      const item = this.m.shelf[Number((x.closest(".tile") as HTMLElement).dataset.index)];
      if (item) this.removeFromShelf([item.path]);
    });
    this.el(".s-clear").addEventListener("click", () => this.removeFromShelf(this.m.shelf.map((i) => i.path)));
  }

  /** The 250 ms loop runs while anything on the island moves or counts; an idle island with
   * nothing to wait for sleeps, so that it costs no CPU. Timed states wake it by rendering. */
  private loopTimer = 0;
  hooksNeedTicks = () => false;
  private keepLoop(): void {
    const needed =
      this.timer.status !== "idle" || this.m.view !== "idle" || !!this.m.media?.playing || this.hooksNeedTicks();
    if (needed && !this.loopTimer) this.loopTimer = window.setInterval(() => this.loop(), 250);
    if (!needed && this.loopTimer) {
      clearInterval(this.loopTimer);
      this.loopTimer = 0;
    }
  }

  private loop(): void {
    const now = Date.now();
    this.timer.tick(now);
    this.renderTimer(now);
    if (this.m.view === "expanded" && this.m.tab === "media") this.renderProgress(now);
    if (++this.ticks % 4 !== 0) return;
    this.hooks.checkMeetingStart();
    if (this.m.view === "compact") this.refreshCompact(this.compactMode());
    if (this.view(now) !== this.m.view) this.render();
    this.keepLoop();
  }
}
