// The island's markup, built once at start; afterwards only texts, classes and properties change.
// The views are the island's own; each page brings its content.
import { announcerMarkup } from "./announce";
import { icons } from "./icons";
import type { Page } from "./pages/page";
import { artMarkup } from "./media";
import { PRODUCT_NAME } from "./product";

const bars = (cls: string) => `<span class="bars ${cls}"><i></i><i></i><i></i><i></i></span>`;

export function buildIslandMarkup(pages: readonly Page[]): string {
  const tabs = pages
    .filter((p) => p.name !== "settings")
    .map(
      (p) =>
        `<button class="tab" role="tab" data-page="${p.name}" aria-selected="false" aria-label="${p.tab.label}">${
          icons[p.tab.icon]
        }<span class="tab-label">${p.tab.label}</span>${p.tab.extra ?? ""}</button>`,
    )
    .join("");
  const boxes = pages
    .map((p) => `<div class="pg pg-${p.name} ${p.initialClasses ?? ""}" data-page="${p.name}">${p.markup()}</div>`)
    .join("\n        ");

  return `
<div id="stage" class="stage">
  <div id="island" class="island" role="region" aria-label="${PRODUCT_NAME}" data-view="idle" data-tab="media" data-cmode="">
    <div class="glow"></div>
    <section class="v v-idle"><span class="idle-badge">${icons.shelf}<b class="idle-count">0</b></span></section>
    <section class="v v-compact">
      <button class="c-mic" aria-label="Mute microphone" aria-pressed="false"></button>
      <span class="c-ico"></span>
      <svg class="c-timer-ico" viewBox="0 0 20 20" aria-hidden="true"><circle class="ring-track" cx="10" cy="10" r="8" stroke-width="2.6"/><circle class="ring-arc" cx="10" cy="10" r="8" stroke-width="2.6"/></svg>
      ${artMarkup("c-art")}
      <span class="c-title"></span>
      <span class="c-clock"></span>${bars("c-bars")}
      <span class="c-text"></span>
      <button class="c-join hide">Join</button>
    </section>
    <section class="v v-peek">${artMarkup("p-art")}<span class="p-text"><b class="p-title"></b><span class="p-artist"></span></span>${bars("p-bars big")}</section>
    <section class="v v-notice"><span class="n-ico"></span><span class="n-text"><b class="n-title"></b><span class="n-sub"></span></span><button class="n-act" hidden></button></section>
    <section class="v v-device"><div class="b-card"></div></section>
    <section class="v v-prompter"></section>
    <section class="v v-expanded">
      <header class="x-head"><nav class="tabs" role="tablist">${tabs}</nav>
        <button class="tab gear" role="tab" data-page="settings" aria-selected="false" aria-label="Settings">${icons.gear}<span class="tab-label">Settings</span></button></header>
      <div class="pages">
        ${boxes}
      </div>
    </section>
    <section class="v v-drop"><div class="d-zone"><span class="d-ico">${icons.drop}</span><span class="d-text"><b class="d-title">Drop to park</b><span class="d-sub">Drag them out again anywhere</span></span></div></section>
    <section class="v v-alert" role="alert"><span class="a-ico">${icons.bell}</span><span class="a-text"><b>Time's up</b><span class="a-sub"></span></span>
      <button class="a-more">+5 min</button><button class="a-done">Done</button></section>
    <div id="toast" class="toast" role="status" aria-live="polite"></div>
  </div>
  ${announcerMarkup}
</div>`;
}
