// Screenshots of the real island, every page and compact line at sizes S, M and L in a dark and a
// light theme, kept in build/test-artifacts/screens/ for people to look at. The checks here are
// the ones a glance would make: nothing spills out of the island's body, no text is cut short.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { Island, spawn, waitFor, x } from "./harness.mjs";

const PAGES = ["media", "timer", "shelf", "meet", "notes", "ai"];
const SECTIONS = ["general", "meeting", "notes", "ai"];

/** Texts cut short with an ellipsis or by overflow, and content outside the island's body. */
const faultsOnScreen = `
  const body = document.getElementById("island").getBoundingClientRect();
  const faults = [];
  for (const e of document.querySelectorAll("#island .v-expanded *, #island .v-compact *")) {
    const s = getComputedStyle(e);
    if (e.offsetParent === null || s.visibility === "hidden" || !e.getClientRects().length) continue;
    const r = e.getBoundingClientRect();
    if (!r.width || !r.height) continue;
    const scrolls = e.closest(".set-body, .pages, .scroll, [data-scrolls]");
    if (!scrolls && (r.right > body.right + 1 || r.bottom > body.bottom + 1 || r.left < body.left - 1))
      faults.push("outside the body: " + (e.className || e.tagName));
    const col = e.closest(".cols > div");
    if (col && r.right > col.getBoundingClientRect().right + 1) faults.push("outside its column: " + (e.className || e.tagName));
    const clips = s.textOverflow === "ellipsis" || s.overflowX !== "visible";
    if (clips && e.scrollWidth > e.clientWidth + 1 && !e.title && !/^(auto|scroll)$/.test(s.overflowX))
      faults.push("cut short: " + (e.className || e.tagName) + " '" + e.textContent.slice(0, 40) + "'");
    if (/^(auto|scroll)$/.test(s.overflowX) && e.scrollWidth > e.clientWidth + 1)
      faults.push("scrolls sideways: " + (e.className || e.tagName));
  }
  return faults;`;

describe("screenshots of every page and compact line", () => {
  let island, recorder;
  before(async () => {
    island = await Island.start();
  });
  after(async () => {
    recorder?.kill();
    await island?.stop();
    x("xdotool", "mousemove", "960", "900");
  });

  const choose = (selector) => island.script(`document.querySelector(arguments[0]).click()`, selector);
  // A click (ours on a swatch included) opens the panel; the pointer passing over the island and
  // leaving it closes it again.
  const closePanel = async () => {
    const w = island.xwindow();
    x("xdotool", "mousemove", String(w.x + w.width / 2), String(w.y + 16));
    await new Promise((r) => setTimeout(r, 300));
    x("xdotool", "mousemove", "960", "900");
    await waitFor(async () => (await island.view()) !== "expanded", "the panel closed");
  };
  const shot = async (name) => {
    await island.settled();
    // and the window has the size the page asked for, with the page laid out in it
    await waitFor(async () => {
      const [iw, ih] = await island.script("return [innerWidth, innerHeight]");
      const w = island.xwindow();
      return w && w.width === iw && w.height === ih;
    }, "the window and the page agreeing");
    await new Promise((r) => setTimeout(r, 150)); // fades
    await island.screenshot(`screens/${name}.png`);
  };

  it("shows every page and Settings section at S, M and L, dark and light, with nothing cut", async () => {
    const faults = [];
    for (const theme of ["black", "light"]) {
      for (const size of ["small", "medium", "large"]) {
        await choose(`.swatch[data-theme-id="${theme}"]`);
        await choose(`[data-choice="size"] [data-value="${size}"]`);
        // The pointer holds the panel open.
        const w = island.xwindow();
        x("xdotool", "mousemove", String(w.x + w.width / 2), String(w.y + 16));
        await waitFor(async () => (await island.view()) === "expanded", "the panel");
        for (const page of PAGES) {
          await choose(`.tab[data-page="${page}"]`);
          await shot(`${theme}-${size}-${page}`);
          for (const f of await island.script(faultsOnScreen)) faults.push(`${theme} ${size} ${page}: ${f}`);
        }
        await choose(".tab.gear");
        for (const section of SECTIONS) {
          await choose(`[data-section="${section}"]`);
          await shot(`${theme}-${size}-settings-${section}`);
          for (const f of await island.script(faultsOnScreen))
            faults.push(`${theme} ${size} settings ${section}: ${f}`);
        }
        x("xdotool", "mousemove", "960", "900");
        await waitFor(async () => (await island.view()) !== "expanded", "the panel closed");
      }
    }
    assert.deepEqual(faults, []);
  });

  it("shows the compact lines: a call with its shortcut, and a running timer", async () => {
    // An app recording from the default microphone: the island shows the call line.
    recorder = spawn("parec", ["--device=mic_usb", "--raw"], { stdio: "ignore" });
    const faults = [];
    for (const theme of ["black", "light"]) {
      for (const size of ["small", "medium", "large"]) {
        await choose(`.swatch[data-theme-id="${theme}"]`);
        await choose(`[data-choice="size"] [data-value="${size}"]`);
        await closePanel();
        await waitFor(async () => (await island.view()) === "compact", "the call line");
        await shot(`${theme}-${size}-compact-call`);
        for (const f of await island.script(faultsOnScreen)) faults.push(`${theme} ${size} call: ${f}`);
      }
    }
    recorder.kill();
    recorder = null;
    await choose(`.swatch[data-theme-id="black"]`);
    await choose(`[data-choice="size"] [data-value="medium"]`);
    await choose(".t-start");
    await closePanel();
    await waitFor(
      async () => (await island.script("return document.getElementById('island').dataset.cmode")) === "timer",
      "the timer line",
    );
    await shot("black-medium-compact-timer");
    for (const f of await island.script(faultsOnScreen)) faults.push(`timer: ${f}`);
    assert.deepEqual(faults, []);
  });
});
