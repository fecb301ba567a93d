// The island element and its sizing. The views beyond the idle pill plug in here.
import type { InterfaceContext } from "./context";
import { icons } from "./icons";
import { PRODUCT_NAME } from "./product";

export const SIZE_SCALE: Record<string, number> = { small: 0.9, medium: 1, large: 1.15 };
/** Room around the island inside the window: sides, above, below (shadow and toast). */
export const MARGIN = { side: 28, top: 8, bottom: 40 };

export function sizeScale(size: unknown): number {
  return typeof size === "string" && size in SIZE_SCALE ? SIZE_SCALE[size] : 1;
}

/** The window size for an island of w by h interface pixels. */
export function windowSize(w: number, h: number, scale: number): { width: number; height: number } {
  return {
    width: Math.ceil((w + 2 * MARGIN.side) * scale),
    height: Math.ceil((h + MARGIN.top + MARGIN.bottom) * scale),
  };
}

export function buildIslandMarkup(): string {
  return `
  <div id="stage" class="stage">
    <div id="island" class="island" role="region" aria-label="${PRODUCT_NAME}" data-view="idle" data-tab="media" data-cmode="">
      <div class="glow"></div>
      <section class="v v-idle"><span class="shelf-badge">${icons.shelf}<b class="shelf-count">0</b></span></section>
    </div>
    <div id="toast" class="toast" role="status" aria-live="polite"></div>
  </div>`;
}

export interface Island {
  render: () => void;
  toast: (text: string) => void;
}

export function wireIsland(ctx: InterfaceContext, shelfCount: () => number): Island {
  const island = document.getElementById("island")!;
  const toastEl = document.getElementById("toast")!;
  let lastSize = { width: 0, height: 0 };
  let toastTimer = 0;

  const render = () => {
    const count = shelfCount();
    const w = count > 0 ? 150 : 124;
    const h = 26;
    island.dataset.view = "idle";
    island.classList.toggle("has-shelf", count > 0);
    island.style.setProperty("--w", `${w}px`);
    island.style.setProperty("--h", `${h}px`);
    island.style.setProperty("--r", "13px");
    island.querySelector(".shelf-count")!.textContent = String(count);
    const size = windowSize(w, h, sizeScale(ctx.settings.size));
    if (size.width !== lastSize.width || size.height !== lastSize.height) {
      lastSize = size;
      ctx.backend.setWindowSize(size.width, size.height).catch(() => {});
    }
  };

  const toast = (text: string) => {
    toastEl.textContent = text;
    toastEl.classList.add("show");
    clearTimeout(toastTimer);
    toastTimer = window.setTimeout(() => toastEl.classList.remove("show"), 2600);
  };

  return { render, toast };
}
