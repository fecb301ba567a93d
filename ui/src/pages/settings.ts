// The Settings page: a host for the sections the other pages give it, after its own General
// section (size, theme, start at login, full-screen apps, and the on/off settings parts add to
// it). Every setting is saved the moment it changes (sliders once they settle).
import "./settings.css";
import type { InterfaceContext } from "../context";
import { scope } from "../helpers";
import { icons } from "../icons";
import { PRODUCT_NAME, VERSION } from "../product";
import type { SizeName, ThemeId } from "../settings";
import { THEME_LABELS } from "../themes";
import type { Page, Part } from "./page";
import { errorText } from "../backend/types";
import { renderSwitches, switchRow, wireSwitches, type SettingsSection, type Switch } from "./settings_parts";

export class SettingsPage implements Page {
  readonly name = "settings" as const;
  readonly tab = { label: "Settings", icon: "gear", height: 296 } as const;
  section = "general";
  private readonly sections: SettingsSection[];
  private readonly general: Record<string, Switch>;
  private readonly dom = scope(".pg-settings");

  constructor(
    private ctx: InterfaceContext,
    /** The parts whose sections and switches it shows. */
    parts: readonly Part[],
    /** Applies size and theme after they changed. */
    private applyTheme: () => void,
  ) {
    this.sections = parts.flatMap((p) => (p.settings ? [p.settings] : []));
    this.general = {
      startWithWindows: {
        label: "Start at login",
        get: (s) => s.startWithWindows,
        set: (s, on) => (s.startWithWindows = on),
        // What the start entry now is, whatever was asked.
        changed: async (on) => {
          try {
            ctx.settings.startWithWindows = await ctx.backend.call("set_start_with_windows", { on });
          } catch (e) {
            ctx.settings.startWithWindows = false;
            ctx.toast(errorText(e));
          }
          ctx.save();
        },
      },
      hideInFullscreen: {
        label: "Hide over full-screen apps",
        get: (s) => s.hideInFullscreen,
        set: (s, on) => (s.hideInFullscreen = on),
        changed: () => applyTheme(),
      },
      ...(Object.assign({}, ...parts.map((p) => p.generalSwitches ?? {})) as Record<string, Switch>),
    };
  }

  markup(): string {
    const swatches = (["black", "system", "graphite", "midnight", "aurora", "light", "sand"] as const)
      .map(
        (t) =>
          `<button class="swatch sw-${t}" data-theme-id="${t}" title="${THEME_LABELS[t]}" aria-label="${THEME_LABELS[t]} theme"></button>`,
      )
      .join("");
    const tabs = [{ id: "general", label: "General" }, ...this.sections]
      .map((s) => `<button data-section="${s.id}">${s.label}</button>`)
      .join("");
    const sections = this.sections
      .map((s) => `<section class="set-sec" data-sec="${s.id}">${s.markup()}</section>`)
      .join("");
    return `
<nav class="seg set-tabs">${tabs}</nav>
<div class="set-body">
  <section class="set-sec" data-sec="general"><div class="cols">
    <div><label class="lbl">Size</label><div class="seg" data-choice="size"><button data-value="small" aria-label="Small island">S</button><button data-value="medium" aria-label="Medium island">M</button><button data-value="large" aria-label="Large island">L</button></div>
      <label class="lbl">Theme</label><div class="swatches">${swatches}</div></div>
    <div>${Object.entries(this.general)
      .map(([key, sw]) => switchRow(key, sw.label))
      .join("")}</div></div>
    <p class="hint fullscreen-hint" hidden>This desktop does not show the island its Wayland windows: it hides only for full-screen X11 apps here.</p>
    <footer class="set-foot"><span>${PRODUCT_NAME} ${VERSION} · no account, no tracking</span><button class="link quit">${icons.power}Quit</button></footer>
  </section>
  ${sections}
</div>`;
  }

  opened(part: string | undefined): void {
    this.showSection(part || "general");
  }

  showSection = (name: string): void => {
    if (name === "general" || this.sections.some((s) => s.id === name)) this.section = name;
    const { q, qa } = this.dom;
    for (const b of qa("[data-section]")) b.classList.toggle("on", b.dataset.section === this.section);
    for (const s of qa(".set-sec")) s.classList.toggle("on", s.dataset.sec === this.section);
    q(".set-body").scrollTop = 0;
    this.render();
    this.markMore();
  };

  private boxOf(id: string): HTMLElement {
    return this.dom.q(`.set-sec[data-sec="${id}"]`);
  }

  render = (): void => {
    const { q, qa } = this.dom;
    const s = this.ctx.settings;
    const general = this.boxOf("general");
    for (const b of general.querySelectorAll<HTMLElement>("[data-choice=size] button")) {
      b.classList.toggle("on", b.dataset.value === s.size);
      b.setAttribute("aria-pressed", String(b.dataset.value === s.size));
    }
    renderSwitches(general, s, this.general);
    for (const sw of qa(".swatch")) sw.classList.toggle("on", sw.dataset.themeId === s.theme);
    // Through XWayland the island sees X11 windows only.
    const p = this.ctx.platform;
    q(".fullscreen-hint").hidden = !(p?.session === "wayland" && p.display === "x11");
    for (const section of this.sections) section.render(this.boxOf(section.id));
  };

  /** Fades the bottom edge while part of the section is below it. */
  private markMore = (): void => {
    const body = this.dom.q(".set-body");
    body.classList.toggle("more", body.scrollHeight - body.scrollTop - body.clientHeight > 2);
  };

  wire(): void {
    const { q, qa } = this.dom;
    const body = q(".set-body");
    body.addEventListener("scroll", this.markMore, { passive: true });
    const sizes = new ResizeObserver(this.markMore);
    sizes.observe(body);
    for (const sec of qa(".set-sec")) sizes.observe(sec);
    for (const btn of qa("[data-section]")) btn.addEventListener("click", () => this.showSection(btn.dataset.section!));
    const general = this.boxOf("general");
    for (const btn of general.querySelectorAll<HTMLElement>("[data-choice=size] button")) {
      btn.addEventListener("click", () => {
        this.ctx.settings.size = btn.dataset.value as SizeName;
        this.ctx.save();
        this.applyTheme();
      });
    }
    for (const sw of qa(".swatch")) {
      sw.addEventListener("click", () => {
        this.ctx.settings.theme = sw.dataset.themeId as ThemeId;
        this.ctx.save();
        this.applyTheme();
      });
    }
    wireSwitches(general, this.ctx, this.general, this.render);
    q(".quit").addEventListener("click", () => this.ctx.backend.call("quit_app").catch(() => {}));
    for (const section of this.sections) section.wire(this.boxOf(section.id), this.render);
  }
}
