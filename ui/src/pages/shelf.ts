// The Shelf page: files parked on the island, dropped from anywhere and dragged out again; the
// count on the idle pill and on the tab.
import "./shelf.css";
import type { FileDrag, Handlers } from "../backend/types";
import { errorText, shelfPaths } from "../backend/types";
import type { InterfaceContext } from "../context";
import { escapeHtml, setHtmlOnce, setText, scope } from "../helpers";
import { icons } from "../icons";
import { SHELF_LIMIT, badgeText, describeAll, dropInto, extensionOf, hueOf, sizeText, type ShelfTile } from "../shelf";

const RECHECK_MS = 30_000;
import type { Page, Signals } from "./page";

export class ShelfPage implements Page {
  readonly name = "shelf" as const;
  readonly events = { "file-drag": (d: FileDrag) => this.onFileDrag(d) } satisfies Partial<Handlers>;
  readonly tab = { label: "Shelf", icon: "shelf", height: 206, extra: '<b class="tab-count"></b>' } as const;
  readonly initialClasses = "empty";
  items: ShelfTile[] = [];
  private draggingOut = false;
  /** Settles once the stored shelf is read: a drop before it joins the stored list. */
  private restoredDone: () => void = () => {};
  private readonly restored = new Promise<void>((done) => (this.restoredDone = done));
  private press: { x: number; y: number; paths: string[] } | null = null;
  private q = scope().q;

  constructor(private ctx: InterfaceContext) {}

  markup(): string {
    return `<div class="s-empty"><span class="s-drop">${icons.drop}</span><p><b>Drag files onto the island to park them.</b><br>Then drag them out into any folder, chat or email.</p></div>
      <div class="s-bar"><span class="s-sum"></span><button class="link s-clear">Clear</button></div>
      <div class="s-row"></div>
      <p id="tile-how" hidden>Enter opens it, Delete takes it off the shelf</p>
      <p id="tile-how-missing" hidden>Not available now. Delete takes it off the shelf</p>`;
  }

  /**
   * The stored shelf, described again. A path that is not there now (a drive or share not mounted
   * yet) stays, shown as unavailable, until the user removes it.
   */
  async restore(): Promise<void> {
    try {
      const b = this.ctx.backend;
      const paths = shelfPaths(await b.call("load_json", { name: "shelf" }));
      if (paths.length > 0)
        this.items = await describeAll(paths, (batch) => b.call("describe_files", { paths: batch }));
      this.render();
      this.ctx.render();
    } finally {
      this.restoredDone();
    }
  }

  /** Unavailable paths are looked at again: a drive mounted meanwhile brings them back. */
  private async recheck(): Promise<void> {
    const missing = this.items.filter((i) => i.missing).map((i) => i.path);
    if (missing.length === 0 || this.draggingOut) return;
    const found = new Map(
      (await describeAll(missing, (b) => this.ctx.backend.call("describe_files", { paths: b }))).map((t) => [
        t.path,
        t,
      ]),
    );
    if ([...found.values()].every((t) => t.missing)) return;
    this.items = this.items.map((i) => (i.missing ? (found.get(i.path) ?? i) : i));
    this.render();
    this.ctx.render();
  }

  render(): void {
    const items = this.items;
    const n = items.length;
    this.q(".pg-shelf").classList.toggle("empty", n === 0);
    setText(this.q(".tab-count"), n ? String(n) : "");
    const bytes = items.filter((i) => !i.isDir && !i.missing).reduce((s, i) => s + (Number(i.size) || 0), 0);
    setText(this.q(".s-sum"), n ? `${n} ${n === 1 ? "item" : "items"} · ${sizeText(bytes)}` : "");
    setText(
      this.q(".d-sub"),
      n ? `${n} already parked · drag them out again anywhere` : "Drag them out again anywhere",
    );
    const tiles: string[] = [];
    if (n > 1) {
      tiles.push(`<div class="tile all" data-all="1" title="Drag all ${n} items at once">
        <span class="f-icon stack">${icons.stack}<b>${n}</b></span><span class="f-name">Drag all</span></div>`);
    }
    items.forEach((it, i) => {
      let icon: string;
      if (it.missing) icon = `<span class="f-badge" style="--hue:0"><b>${escapeHtml(badgeText(it.name))}</b></span>`;
      else if (it.iconUrl) icon = `<img class="f-thumb" draggable="false" alt="" src="${escapeHtml(it.iconUrl)}">`;
      else if (it.isDir) icon = `<span class="f-folder">${icons.folder}</span>`;
      else {
        const hue = hueOf(extensionOf(it.name));
        icon = `<span class="f-badge" style="--hue:${hue}"><b>${escapeHtml(badgeText(it.name))}</b></span>`;
      }
      tiles.push(`<div class="tile${it.missing ? " missing" : ""}" data-index="${i}" title="${escapeHtml(it.path)}" tabindex="0" role="button"
        aria-label="${escapeHtml(it.name)}" aria-describedby="${it.missing ? "tile-how-missing" : "tile-how"}">
        <button class="f-x" aria-label="Remove ${escapeHtml(it.name)} from shelf">${icons.close}</button>
        <span class="f-icon">${icon}</span><span class="f-name">${escapeHtml(it.name)}</span>
        <span class="f-size">${it.missing ? "Missing" : it.isDir ? "Folder" : sizeText(Number(it.size) || 0)}</span></div>`);
    });
    setHtmlOnce(this.q(".s-row"), tiles.join(""));
  }

  signals(s: Signals): void {
    s.shelfCount = this.items.length;
    s.draggingOut = this.draggingOut;
  }

  add = async (paths: string[]): Promise<void> => {
    await this.restored; // a drop at start joins the stored shelf, never replaces it
    const { fresh, refused } = dropInto(
      this.items.map((i) => i.path),
      paths,
    );
    if (refused > 0) {
      this.ctx.toast(`The shelf holds ${SHELF_LIMIT} items: ${refused} ${refused === 1 ? "was" : "were"} not added`);
    }
    if (fresh.length === 0) return;
    const described = (await describeAll(fresh, (b) => this.ctx.backend.call("describe_files", { paths: b }))).filter(
      (t) => !t.missing,
    );
    const still = new Set(this.items.map((i) => i.path));
    this.items.push(...described.filter((d) => !still.has(d.path)));
    this.changed();
  };

  remove = (paths: string[]): void => {
    const gone = new Set(paths);
    this.items = this.items.filter((i) => !gone.has(i.path));
    this.changed();
  };

  private changed(): void {
    this.store();
    this.render();
    this.ctx.render();
  }

  private store(): void {
    this.ctx.backend
      .call("save_json", { name: "shelf", value: this.items.map((i) => i.path) })
      .catch((e) => this.ctx.toast(`Shelf not saved: ${errorText(e)}`));
  }

  wire(): void {
    const row = this.q(".s-row");
    const pathsOf = (tile: HTMLElement | null): string[] => {
      if (!tile) return [];
      if (tile.dataset.all) return this.items.filter((i) => !i.missing).map((i) => i.path);
      const item = this.items[Number(tile.dataset.index)];
      return item && !item.missing ? [item.path] : [];
    };
    row.addEventListener("pointerdown", (e) => {
      const t = e.target as HTMLElement;
      if (e.button !== 0 || t.closest(".f-x")) return;
      const paths = pathsOf(t.closest(".tile"));
      this.press = paths.length ? { x: e.clientX, y: e.clientY, paths } : null;
    });
    addEventListener("pointermove", async (e) => {
      if (!this.press || this.draggingOut) return;
      if (Math.hypot(e.clientX - this.press.x, e.clientY - this.press.y) < 5) return;
      const { paths } = this.press;
      this.press = null;
      this.draggingOut = true;
      const island = this.q("#island");
      island.classList.add("dragging-out");
      try {
        if ((await this.ctx.backend.call("start_drag_out", { paths })) === "move") this.remove(paths);
      } catch {
        // the shelf stays as it was
      } finally {
        this.draggingOut = false;
        island.classList.remove("dragging-out");
      }
    });
    addEventListener("pointerup", () => (this.press = null));
    row.addEventListener("dblclick", (e) => {
      const tile = (e.target as HTMLElement).closest<HTMLElement>(".tile");
      if (!tile || tile.dataset.all) return;
      const item = this.items[Number(tile.dataset.index)];
      if (item) this.ctx.backend.call("open_path", { path: item.path }).catch((err) => this.ctx.toast(errorText(err)));
    });
    // The keyboard reaches every file: Enter opens it, Delete takes it off the shelf.
    row.addEventListener("keydown", (e) => {
      const tile = (e.target as HTMLElement).closest<HTMLElement>(".tile[data-index]");
      const item = tile && this.items[Number(tile.dataset.index)];
      if (!item || e.target !== tile) return;
      if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        this.ctx.backend.call("open_path", { path: item.path }).catch((err) => this.ctx.toast(errorText(err)));
      } else if (e.key === "Delete" || e.key === "Backspace") {
        e.preventDefault();
        this.remove([item.path]);
      }
    });
    row.addEventListener("click", (e) => {
      const x = (e.target as HTMLElement).closest(".f-x");
      if (!x) return;
      const item = this.items[Number((x.closest(".tile") as HTMLElement).dataset.index)];
      if (item) this.remove([item.path]);
    });
    this.q(".s-clear").addEventListener("click", () => this.remove(this.items.map((i) => i.path)));
    window.setInterval(() => this.recheck().catch(() => {}), RECHECK_MS);
  }

  /** Files dropped on the island are parked here (the island shows the drop view). */
  private onFileDrag = (d: FileDrag): void => {
    if (this.draggingOut || d.type !== "drop") return;
    this.add(d.paths).catch((e) => this.ctx.toast(errorText(e)));
  };
}
