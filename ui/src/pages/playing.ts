// The Playing page: the media session the back end reports, its artwork and accent, progress
// and controls; the peek on a new track and the music in the compact line.
import "./playing.css";
import { mediaFromWire, type Handlers, type MediaCommand, type MediaRecord, type MediaWire } from "../backend/types";
import type { InterfaceContext } from "../context";
import { setHtmlOnce, setStyle, setText, scope } from "../helpers";
import { icons } from "../icons";
import { accentFromPixels, appName, artMarkup, peekLive, progressAt } from "../media";
import { countdownText } from "../timer";
import type { CompactLine, Page, Signals } from "./page";

export class PlayingPage implements Page {
  readonly name = "media" as const;
  readonly events = { media: (m: MediaWire | null) => this.apply(mediaFromWire(m)) } satisfies Partial<Handlers>;
  readonly tab = { label: "Playing", icon: "music", height: 186 } as const;
  readonly initialClasses = "empty";
  media: MediaRecord | null = null;
  peekUntil = 0;
  private trackKey = "";
  private accentCache = new Map<string, string>();
  private accentOf: string | null = null; // the artwork the accent was taken from
  private q = scope().q;
  private qa = scope().qa;

  constructor(private ctx: InterfaceContext) {}

  markup(): string {
    return `<div class="m-empty">${icons.music}<b>Nothing playing</b><span>Play something in Spotify, a browser or any media app.</span></div>
      <div class="m-body">${artMarkup("m-art")}
        <div class="m-col"><b class="m-title"></b><span class="m-sub"><span class="m-artist"></span><span class="m-app"></span></span>
          <div class="m-prog"><span class="m-pos">0:00</span><span class="m-bar"><i class="m-fill"></i></span><span class="m-dur">0:00</span></div>
          <div class="m-ctl"><button class="m-btn" data-cmd="prev" aria-label="Previous">${icons.prev}</button>
            <button class="m-btn main" data-cmd="playpause" aria-label="Play">${icons.play}</button>
            <button class="m-btn" data-cmd="next" aria-label="Next">${icons.next}</button></div></div></div>`;
  }

  wire(): void {
    for (const btn of this.qa(".m-btn")) {
      btn.addEventListener("click", () => {
        btn.classList.add("pressed");
        setTimeout(() => btn.classList.remove("pressed"), 180);
        this.ctx.backend.call("media_command", { cmd: btn.dataset.cmd as MediaCommand }).catch(() => {});
      });
    }
  }

  apply = (rec: MediaRecord | null): void => {
    const key = rec ? `${rec.title}${rec.artist}` : "";
    const isNew = key !== this.trackKey;
    this.media = rec;
    this.trackKey = key;
    if (isNew && rec?.playing) this.peekUntil = Date.now() + 3200;
    if (!rec) this.peekUntil = 0;
    // The artwork may come in a later record of the same track (a download, a browser's copy):
    // the colour follows the artwork, not the first record.
    const art = rec?.artUrl ?? null;
    if (isNew || art !== this.accentOf) {
      this.accentOf = art;
      this.artAccent(art);
    }
    this.render(Date.now());
    this.ctx.render();
  };

  render(now: number): void {
    const rec = this.media;
    for (const a of this.qa(".art")) {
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
    const title = rec?.title || "Unknown title";
    const sub = rec ? rec.artist || rec.album || "" : "";
    setText(this.q(".p-title"), title);
    setText(this.q(".m-title"), title);
    this.q(".m-title").title = title;
    setText(this.q(".p-artist"), sub);
    setText(this.q(".m-artist"), sub);
    const app = rec ? appName(rec.app) : "";
    setText(this.q(".m-app"), app ? ` · ${app}` : "");
    const main = this.q(".m-btn.main");
    setHtmlOnce(main, rec?.playing ? icons.pause : icons.play);
    main.setAttribute("aria-label", rec?.playing ? "Pause" : "Play");
    const allowed = { prev: !!rec?.canPrev, next: !!rec?.canNext, playpause: !!rec?.canPlayPause };
    for (const b of this.qa<HTMLButtonElement>(".m-btn")) {
      b.disabled = !allowed[b.dataset.cmd as keyof typeof allowed];
    }
    this.q(".pg-media").classList.toggle("empty", !rec);
    this.renderProgress(now);
  }

  signals(s: Signals, now: number): void {
    s.hasMedia = !!this.media;
    s.playing = !!this.media?.playing;
    s.peek = peekLive(this.media, this.peekUntil, now);
  }

  compact(line: CompactLine): void {
    if (line.mode === "media" || line.mode === "both") {
      line.show("c-art");
      line.title(this.media?.title || "Unknown title");
      if (line.mode === "media") line.show("c-bars");
    } else if (line.mode === "call" && line.signals.playing && !line.signals.timerActive) {
      line.show("c-bars");
    }
  }

  wakeAt(): number {
    return this.peekUntil;
  }

  needsTicks(): boolean {
    return !!this.media?.playing;
  }

  tick(now: number, visible: boolean): void {
    if (visible) this.renderProgress(now);
  }

  private renderProgress(now: number): void {
    const p = progressAt(this.media, now);
    const row = this.q(".m-prog");
    setStyle(row, "visibility", p ? "visible" : "hidden");
    if (!p) return;
    setStyle(this.q(".m-fill"), "width", `${((p.positionMs / p.durationMs) * 100).toFixed(2)}%`);
    setText(this.q(".m-pos"), countdownText(p.positionMs));
    setText(this.q(".m-dur"), countdownText(p.durationMs));
  }

  private applyAccent(colour: string | null): void {
    this.ctx.accent(colour);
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
        if (this.media?.artUrl === url) this.applyAccent(colour);
      } catch {
        this.applyAccent(null);
      }
    };
    img.src = url;
  }
}
