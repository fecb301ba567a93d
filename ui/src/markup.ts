// The island's markup, built once at start; afterwards only texts, classes and properties change.
import { icons } from "./icons";
import { MeetingPage } from "./meeting";
import { PRODUCT_NAME, VERSION } from "./product";
import { PAGES } from "./views";
import { PRESETS } from "./timer";
import { THEME_LABELS } from "./themes";

const bars = (cls: string) => `<span class="bars ${cls}"><i></i><i></i><i></i><i></i></span>`;
const ring = (cls: string, size: number, r: number, stroke: number) => {
  const c = size / 2;
  return `<svg class="${cls}" viewBox="0 0 ${size} ${size}" aria-hidden="true">
    <circle class="ring-track" cx="${c}" cy="${c}" r="${r}" stroke-width="${stroke}"/>
    <circle class="ring-arc" cx="${c}" cy="${c}" r="${r}" stroke-width="${stroke}"/></svg>`;
};
const art = (cls: string) => `<span class="art no-art ${cls}"><img alt="" draggable="false" hidden />${icons.music}</span>`;
const sw = (id: string, label: string) =>
  `<div class="row sw-row"><span>${label}</span><button class="switch" role="switch" aria-checked="false" data-key="${id}" aria-label="${label}"><i></i></button></div>`;

export function buildIslandMarkup(): string {
  const tabs = PAGES.filter((p) => p.page !== "settings")
    .map(
      (p) => `<button class="tab" role="tab" data-page="${p.page}" title="${p.label}" aria-selected="false">${
        icons[p.icon as keyof typeof icons]
      }<span class="tab-label">${p.label}</span>${
        p.page === "shelf" ? '<b class="tab-count"></b>' : p.page === "meet" ? '<i class="tab-dot"></i>' : ""
      }</button>`,
    )
    .join("");
  const chips = PRESETS.map(
    (p) => `<button class="chip preset" data-preset="${p.id}">${p.label}<small>${p.minutes}m</small></button>`,
  ).join("");
  const swatches = (["black", "system", "graphite", "midnight", "aurora", "light", "sand"] as const).map(
    (t) =>
      `<button class="swatch sw-${t}" data-theme-id="${t}" title="${THEME_LABELS[t]}" aria-label="${THEME_LABELS[t]} theme"></button>`,
  ).join("");

  return `
<div id="stage" class="stage">
  <div id="island" class="island" role="region" aria-label="${PRODUCT_NAME}" data-view="idle" data-tab="media" data-cmode="">
    <div class="glow"></div>
    <section class="v v-idle"><span class="idle-badge">${icons.shelf}<b class="idle-count">0</b></span></section>
    <section class="v v-compact">
      <button class="c-mic" aria-label="Mute or unmute the microphone"></button>
      <span class="c-ico"></span>
      <svg class="c-timer-ico" viewBox="0 0 20 20" aria-hidden="true"><circle class="ring-track" cx="10" cy="10" r="8" stroke-width="2.6"/><circle class="ring-arc" cx="10" cy="10" r="8" stroke-width="2.6"/></svg>
      ${art("c-art")}
      <span class="c-title"></span>
      <span class="c-clock"></span>${bars("c-bars")}
      <span class="c-text"></span>
      <button class="c-join hide">Join</button>
    </section>
    <section class="v v-peek">${art("p-art")}<span class="p-text"><b class="p-title"></b><span class="p-artist"></span></span>${bars("p-bars big")}</section>
    <section class="v v-notice"><span class="n-ico"></span><span class="n-text"><b class="n-title"></b><span class="n-sub"></span></span><button class="n-act" hidden></button></section>
    <section class="v v-device"><div class="buds-card"><span class="buds-pic">${icons.buds}</span><span class="buds-text"><b class="buds-name">Earbuds</b><span class="buds-levels"></span></span></div></section>
    <section class="v v-prompter"></section>
    <section class="v v-expanded">
      <header class="x-head"><nav class="tabs" role="tablist">${tabs}</nav>
        <button class="tab gear" role="tab" data-page="settings" title="Settings" aria-label="Settings" aria-selected="false">${icons.gear}</button></header>
      <div class="pages">
        <div class="pg pg-media empty">
          <div class="m-empty">${icons.music}<b>Nothing playing</b><span>Play something in Spotify, a browser or any media app.</span></div>
          <div class="m-body">${art("m-art")}
            <div class="m-col"><b class="m-title"></b><span class="m-sub"><span class="m-artist"></span><span class="m-app"></span></span>
              <div class="m-prog"><span class="m-pos">0:00</span><span class="m-bar"><i class="m-fill"></i></span><span class="m-dur">0:00</span></div>
              <div class="m-ctl"><button class="m-btn" data-cmd="prev" aria-label="Previous">${icons.prev}</button>
                <button class="m-btn main" data-cmd="playpause" aria-label="Play">${icons.play}</button>
                <button class="m-btn" data-cmd="next" aria-label="Next">${icons.next}</button></div></div></div>
        </div>
        <div class="pg pg-timer">
          <div class="t-ring">${ring("t-svg", 120, 52, 7)}<span class="t-center"><b class="t-clock">25:00</b><span class="t-label">Focus</span></span></div>
          <div class="t-side"><div class="t-presets">${chips}</div>
            <div class="t-row"><button class="chip t-minus" aria-label="One minute less">${icons.minus}</button>
              <button class="chip t-plus" aria-label="One minute more">${icons.plus}</button>
              <button class="t-start">Start</button>
              <button class="chip t-reset" aria-label="Reset">${icons.reset}</button></div></div>
        </div>
        <div class="pg pg-shelf empty">
          <div class="s-empty"><span class="s-drop">${icons.drop}</span><p><b>Drag files onto the island to park them.</b><br>Then drag them out into any folder, chat or email.</p></div>
          <div class="s-bar"><span class="s-sum"></span><button class="link s-clear">Clear</button></div>
          <div class="s-row"></div>
        </div>
        <div class="pg pg-meet" data-page="meet">${MeetingPage.markup()}</div>
        <div class="pg pg-notes"><div class="empty-state">${icons.notes}<b>Camera notes</b><span>Your scripts will show here.</span></div></div>
        <div class="pg pg-ai"><div class="empty-state">${icons.gauge}<b>AI usage</b><span>Plan limits and spend will show here.</span></div></div>
        <div class="pg pg-settings">
          <nav class="seg set-tabs">
            <button data-section="general">General</button><button data-section="meeting">Meeting</button>
            <button data-section="notes">Notes</button><button data-section="ai">AI</button></nav>
          <div class="set-body">
            <section class="set-sec" data-sec="general"><div class="cols">
              <div><label class="lbl">Size</label><div class="seg" data-choice="size"><button data-value="small">S</button><button data-value="medium">M</button><button data-value="large">L</button></div>
                <label class="lbl">Theme</label><div class="swatches">${swatches}</div></div>
              <div>${sw("startWithWindows", "Start at login")}${sw("hideInFullscreen", "Hide over full-screen apps")}${sw("timerSound", "Sound when the timer ends")}${sw("earbudsPopup", "Earbuds pop-up")}</div></div>
              <footer class="set-foot"><span>${PRODUCT_NAME} ${VERSION} · no account, no tracking</span><button class="link quit">${icons.power}Quit</button></footer>
            </section>
            <section class="set-sec" data-sec="meeting">
              <label class="lbl" for="cal-inp">Calendar link (iCal / .ics)</label>
              <div class="row"><input id="cal-inp" class="field" type="url" placeholder="https://… or webcal://…" spellcheck="false" autocomplete="off"><button class="btn cal-save">Save</button></div>
              <p class="hint cal-hint"></p>
              <div class="cols"><div><label class="lbl">Mute shortcut</label>
                <div class="row"><button class="rec mic-rec" title="Click, then press your keys"></button>
                  <select class="presets mic-presets" aria-label="Shortcut presets"><option value="">Presets…</option>
                    <option value="12,65,Win+Shift+A">Win+Shift+A</option><option value="3,77,Ctrl+Alt+M">Ctrl+Alt+M</option>
                    <option value="6,120,Ctrl+Shift+F9">Ctrl+Shift+F9</option><option value="0,19,Pause">Pause</option></select></div>
                <p class="hint mic-state"></p></div>
                <div>${sw("muteAllMics", "Mute every mic, not just the default")}
                  <label class="lbl">Show next meeting</label><div class="seg" data-choice="meetingLeadMin"><button data-value="5">5 min</button><button data-value="10">10 min</button><button data-value="15">15 min</button></div></div></div>
            </section>
            <section class="set-sec" data-sec="notes"><div class="cols"><div>
              <label class="lbl">Strip width <span class="w-val"></span></label><input type="range" class="slider w-slider" min="420" max="900" step="20" aria-label="Strip width">
              <label class="lbl">Text size <span class="f-val"></span></label><input type="range" class="slider f-slider" min="16" max="44" step="2" aria-label="Text size">
              <label class="lbl">Pause / resume shortcut</label>
              <div class="row"><button class="rec notes-rec" title="Click, then press your keys"></button>
                <select class="presets notes-presets" aria-label="Shortcut presets"><option value="">Presets…</option>
                  <option value="3,80,Ctrl+Alt+P">Ctrl+Alt+P</option><option value="6,119,Ctrl+Shift+F8">Ctrl+Shift+F8</option><option value="6,121,Ctrl+Shift+F10">Ctrl+Shift+F10</option></select></div></div>
              <div>${sw("notes.hideFromShare", "Hide from screen sharing")}${sw("notes.offerInCalls", "Offer notes when a call starts")}${sw("notes.mirror", "Mirror text (glass teleprompter)")}${sw("notes.voice", "Voice sync (beta, on this computer only)")}</div></div>
              <p class="hint notes-hint"></p>
            </section>
            <section class="set-sec" data-sec="ai">
              ${sw("aiClaude", "Claude plan limits (Pro / Max) via Claude Code")}
              <div class="claude-block" hidden><p class="hint">In Claude Code's settings.json set <code>"statusLine": {"type": "command", "command": "…"}</code> to the command below. Claude Code then shares only its usage-limit numbers with ${PRODUCT_NAME}.</p>
                <div class="row"><code class="cmd-box"></code><button class="btn cmd-copy">Copy</button></div></div>
              ${["anthropic", "openai"]
                .map(
                  (p) => `<div class="key-block" data-provider="${p}"><label class="lbl">${p === "anthropic" ? "Anthropic" : "OpenAI"} API spend (admin key)</label>
                <div class="row"><input class="field key-inp" type="password" placeholder="${p === "anthropic" ? "sk-ant-admin" : "sk-admin"}…" spellcheck="false" autocomplete="off">
                  <button class="btn key-save">Save</button><span class="saved">${icons.check}Saved</span><button class="link key-del">Remove</button></div>
                <div class="row budget">Monthly budget $<input class="field budget-inp" type="number" min="0" step="5"></div></div>`,
                )
                .join("")}
              <label class="lbl">Reset timers (ChatGPT, Gemini…)</label><ul class="timers"></ul>
              <div class="row add-timer"><input class="field t-name" maxlength="40" placeholder="Name, e.g. ChatGPT Plus">
                <select class="t-mode"><option value="rolling">every … hours</option><option value="daily">daily at</option></select>
                <input class="field t-value" maxlength="5" value="3" aria-label="Hours or time"><button class="btn t-add">Add</button></div>
              <p class="hint">Keys stay in the system keyring on this computer and go only to the official API. We never read browser cookies or log in to websites.</p>
            </section>
          </div>
        </div>
      </div>
    </section>
    <section class="v v-drop"><div class="d-zone"><span class="d-ico">${icons.drop}</span><span class="d-text"><b class="d-title">Drop to park</b><span class="d-sub">Drag them out again anywhere</span></span></div></section>
    <section class="v v-alert" role="alert"><span class="a-ico">${icons.bell}</span><span class="a-text"><b>Time's up</b><span class="a-sub"></span></span>
      <button class="a-more">+5 min</button><button class="a-done">Done</button></section>
  </div>
  <div id="toast" class="toast" role="status" aria-live="polite"></div>
</div>`;
}
