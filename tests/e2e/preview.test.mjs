// The interface in an ordinary browser with the preview back end: Debian's Chromium driven
// by playwright-core (no downloaded browser).
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { ARTIFACTS } from "./harness.mjs";
import { openPreview, pauseClock } from "./preview_page.mjs";

describe("the preview", () => {
  let preview;
  before(async () => {
    preview = await openPreview("?bounds");
  });
  after(() => preview?.close());

  it("starts with the preview back end and no console errors", async () => {
    const { page, problems } = preview;
    assert.deepEqual(await page.evaluate(() => [...document.documentElement.classList].sort()), [
      "is-mock",
      "ready",
      "show-bounds",
      "views-ready",
    ]);
    assert.equal(
      await page.textContent(".mock-note"),
      "Vorlin browser preview · fake data · the real app runs on the Linux desktop",
    );
    // The demo starts with a track playing: the island peeks at it.
    assert.equal(await page.getAttribute("#island", "data-view"), "peek");
    assert.deepEqual(problems, []);
    mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, "preview-idle.png") });
  });

  it("keeps settings in the browser's storage", async () => {
    const { page } = preview;
    await page.evaluate(() => localStorage.setItem("vorlin.settings", JSON.stringify({ theme: "sand" })));
    await page.reload();
    await page.waitForSelector("html.ready");
    assert.equal(await page.getAttribute("html", "data-theme"), "sand");
  });
});

const view = (page) => page.getAttribute("#island", "data-view");
/** Moves the pointer onto the island until it opens; a busy machine may still be resizing it. */
async function openIsland(page) {
  for (let i = 0; i < 10; i++) {
    await page.mouse.move(450, 450);
    await page.hover("#island");
    try {
      await page.waitForFunction(() => document.querySelector("#island").dataset.view === "expanded", null, {
        timeout: 2000,
      });
      return;
    } catch {}
  }
  throw new Error("the island never opened");
}
/** A microphone that no app uses: no call in the compact line. */
const MIC_NO_CALL = {
  hasMic: true,
  muted: false,
  mutedByUs: false,
  inUse: false,
  apps: [],
  device: "d",
  allDevices: true,
  hotkey: "",
  hotkeyOk: true,
  hotkeyVia: "x11",
  restoredAfterCrash: false,
  leaky: [],
};
/** From now on, what the island says to a screen reader: each element its live regions receive,
 * as [how, text] ("polite" or "assertive"), read back with `heard`. */
const listen = (page) =>
  page.evaluate(() => {
    window.__said = [];
    for (const [id, how] of [
      ["say-polite", "polite"],
      ["say-now", "assertive"],
    ]) {
      new MutationObserver((changes) => {
        for (const c of changes) for (const n of c.addedNodes) window.__said.push([how, n.textContent]);
      }).observe(document.getElementById(id), { childList: true });
    }
  });
const heard = (page) => page.evaluate(() => window.__said);
const emit = (page, name, payload) => page.evaluate(([n, p]) => window.__vorlinPreview.emit(n, p), [name, payload]);
const shot = async (page, name) => {
  await page.waitForTimeout(700); // let the view finish fading in
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({
    path: join(ARTIFACTS, `preview-${name}.png`),
    clip: { x: 150, y: 0, width: 600, height: 380 },
  });
};
const track = (title, extra = {}) => ({
  title,
  artist: "Someone",
  album: "",
  app: "spotify",
  artUrl: null,
  playing: true,
  canPlayPause: true,
  canNext: true,
  canPrev: true,
  positionMs: 1000,
  durationMs: 200000,
  sampledAt: Date.now(),
  ...extra,
});

describe("the island as a user feels it", () => {
  let preview, page;
  before(async () => {
    preview = await openPreview();
    page = preview.page;
  });
  after(() => preview?.close());

  it("peeks at a new track, then settles into the compact line", async () => {
    await emit(page, "media", track("Second Song"));
    await page.waitForFunction(() => document.querySelector("#island").dataset.view === "peek");
    assert.equal(await page.textContent(".p-title"), "Second Song");
    await shot(page, "peek");
    await page.waitForFunction(() => document.querySelector("#island").dataset.view === "compact", null, {
      timeout: 5000,
    });
    // The demo microphone is in a call: the call wins over the music, whose bars show at the right.
    assert.equal(await page.getAttribute("#island", "data-cmode"), "call");
    assert.equal(await page.textContent(".c-title"), "Live · Zoom");
    assert.equal(await page.isVisible(".c-bars"), true);
    await shot(page, "compact-call");
    await emit(page, "mic", MIC_NO_CALL);
    // Music plays and the demo meeting is about 7 minutes away: the meeting wins.
    assert.equal(await page.getAttribute("#island", "data-cmode"), "meeting");
    assert.equal(await page.textContent(".c-title"), "Design sync");
    assert.match(await page.textContent(".c-text"), /^in \d+m$/);
    assert.equal(await page.isVisible(".c-join"), true);
    await shot(page, "compact-meeting");
  });

  it("takes the glow's colour from artwork that arrives after the track's first record", async () => {
    await emit(page, "media", track("Late Art"));
    assert.equal(await page.evaluate(() => document.getElementById("island").style.getPropertyValue("--accent")), "");
    // A blue square, as a download brings it a moment later.
    const blue = await page.evaluate(() => {
      const c = document.createElement("canvas");
      c.width = c.height = 8;
      const g = c.getContext("2d");
      g.fillStyle = "rgb(20, 60, 230)";
      g.fillRect(0, 0, 8, 8);
      return c.toDataURL("image/png");
    });
    await emit(page, "media", track("Late Art", { artUrl: blue }));
    await page.waitForFunction(() => document.getElementById("island").classList.contains("art-colour"));
    const accent = await page.evaluate(() => document.getElementById("island").style.getPropertyValue("--accent"));
    const hue = Number(accent.match(/^hsl\((\d+)/)?.[1]);
    assert.ok(hue > 200 && hue < 250, `a blue accent: ${accent}`);
  });

  it("opens on hover and closes when the pointer leaves", async () => {
    await openIsland(page);
    await shot(page, "expanded-media");
    await page.mouse.move(450, 450);
    await page.waitForFunction(() => document.querySelector("#island").dataset.view !== "expanded");
  });

  it("folds when the pointer leaves with the focus in the Notes text, as with no focus", async () => {
    await openIsland(page);
    await page.click('.tab[data-page="notes"]');
    await page.click(".nt-text");
    await page.keyboard.type("x");
    await page.mouse.move(450, 450);
    await page.waitForFunction(() => document.querySelector("#island").dataset.view !== "expanded");
  });

  it("shows an urgent notice over the open island and a calm one only once it closes", async () => {
    await openIsland(page);
    await page.evaluate(() =>
      window.__vorlinPreview.ctx.notice({
        icon: "micOff",
        title: "Calm",
        sub: "s",
        ms: 60_000,
      }),
    );
    assert.equal(await view(page), "expanded");
    // The calm one shows as soon as the island closes, while its time lasts.
    await page.mouse.move(450, 450);
    await page.waitForFunction(() => document.querySelector("#island").dataset.view === "notice");
    assert.equal(await page.textContent(".n-title"), "Calm");
    await openIsland(page);
    await page.evaluate(() =>
      window.__vorlinPreview.ctx.notice({
        icon: "micOff",
        title: "Urgent",
        tone: "red",
        urgent: true,
        ms: 3000,
      }),
    );
    assert.equal(await view(page), "notice");
    assert.equal(await page.textContent(".n-sub"), "");
    await shot(page, "notice");
    await page.mouse.move(450, 450);
  });

  it("keeps every outside text as text", async () => {
    const evil = "<img src=x onerror=alert(1)>";
    await emit(page, "media", track(evil, { artist: evil }));
    await page.waitForFunction((t) => document.querySelector(".p-title").textContent === t, evil);
    assert.equal(
      await page.$$eval(".island img:not([hidden])", (imgs) => imgs.filter((i) => i.src.endsWith("/x")).length),
      0,
    );
    await emit(page, "file-drag", {
      type: "drop",
      paths: [`/tmp/${evil}.txt`],
    });
    await page.waitForSelector(".tile");
    assert.equal(await page.textContent(".tile .f-name"), `${evil}.txt`);
    await openIsland(page);
    await page.click(".s-clear");
    assert.deepEqual(preview.problems, []);
  });

  it("parks dropped files, once each", async () => {
    await emit(page, "file-drag", { type: "enter", count: 2 });
    assert.equal(await view(page), "drop");
    assert.equal(await page.textContent(".d-title"), "Drop 2 files to park");
    await shot(page, "drop");
    await emit(page, "file-drag", {
      type: "drop",
      paths: ["/home/u/report.pdf", "/home/u/Photos"],
    });
    await page.waitForFunction(() => document.querySelectorAll(".tile").length === 3);
    assert.equal(await page.getAttribute("#island", "data-tab"), "shelf");
    assert.equal(await view(page), "expanded");
    await shot(page, "shelf");
    await emit(page, "file-drag", {
      type: "drop",
      paths: ["/home/u/report.pdf"],
    });
    await page.waitForTimeout(100);
    assert.equal(await page.$$eval(".tile:not(.all)", (t) => t.length), 2);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem("vorlin.shelf"))), [
      "/home/u/report.pdf",
      "/home/u/Photos",
    ]);
    assert.equal(await page.textContent(".tab-count"), "2");
    // The keyboard reaches each file: Tab focuses it, Delete takes it off the shelf.
    await page.focus('.tile[data-index="1"]');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-index")), "1");
    await page.keyboard.press("Delete");
    await page.waitForFunction(() => document.querySelectorAll(".tile:not(.all)").length === 1);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem("vorlin.shelf"))), [
      "/home/u/report.pdf",
    ]);
  });

  it("changes theme and size from the settings page, and the window follows", async () => {
    await page.evaluate(() => window.__vorlinPreview.ctx.openTab("settings:general", 60000));
    await page.click('.swatch[data-theme-id="sand"]');
    assert.equal(await page.getAttribute("html", "data-theme"), "sand");
    assert.equal(await page.getAttribute("html", "data-tone"), "light");
    const before = await page.evaluate(() =>
      getComputedStyle(document.documentElement).getPropertyValue("--preview-w"),
    );
    await page.click('[data-choice="size"] button[data-value="large"]');
    await page.waitForFunction(
      (b) => getComputedStyle(document.documentElement).getPropertyValue("--preview-w") !== b,
      before,
    );
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--preview-w")),
      "594px",
    );
    await shot(page, "settings-sand-large");
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("vorlin.settings")));
    assert.deepEqual([stored.theme, stored.size], ["sand", "large"]);
  });
});

describe("the focus timer", () => {
  let preview, page;
  before(async () => {
    preview = await openPreview("", { clock: true });
    page = preview.page;
  });
  after(() => preview?.close());

  it("runs into its alert and takes five more minutes", async () => {
    await page.evaluate(() => window.__vorlinPreview.ctx.openTab("timer", 60 * 60000));
    await page.click('.preset[data-preset="break"]');
    await page.click(".t-start");
    assert.equal(await page.textContent(".t-start"), "Pause");
    await listen(page);
    await page.clock.runFor(5 * 60000 + 1000);
    assert.equal(await view(page), "alert");
    assert.equal(await page.textContent(".a-sub"), "Break · 5 min");
    assert.deepEqual(await heard(page), [["assertive", "Time's up. Break"]]);
    await shot(page, "alert");
    await pauseClock(page); // the next figure is the clock's alone
    await page.click(".a-more");
    assert.equal(await page.textContent(".t-clock"), "5:00");
    assert.notEqual(await view(page), "alert");
    await page.clock.runFor(61500);
    assert.equal(await page.textContent(".t-clock"), "3:59");
  });
});

describe("settings written by hand", () => {
  it("with wrong types still draw the island, falling back where they cannot be used", async () => {
    const preview = await openPreview();
    try {
      const { page } = preview;
      await page.evaluate(() =>
        localStorage.setItem(
          "vorlin.settings",
          JSON.stringify({
            size: "huge",
            meetingLeadMin: "ten",
            aiManual: { a: 1 },
            theme: 7,
            notes: { width: "wide", scripts: "x" },
            aiBudgets: [1],
            hotkey: "Ctrl+M",
            calendarUrl: 5,
          }),
        ),
      );
      await page.reload();
      await page.waitForSelector("html.ready");
      assert.equal(await page.getAttribute("html", "data-theme"), "black");
      assert.equal(await page.evaluate(() => document.getElementById("stage").style.getPropertyValue("--z")), "1");
      await page.evaluate(() => window.__vorlinPreview.ctx.openTab("settings:meeting", 60000));
      await page.click('.set-tabs [data-section="ai"]');
      await page.click('.set-tabs [data-section="notes"]');
      assert.deepEqual(preview.problems, []);
    } finally {
      await preview.close();
    }
  });
});

describe("the Meeting page", () => {
  let preview, page;
  before(async () => {
    preview = await openPreview("", { clock: true });
    page = preview.page;
  });
  after(() => preview?.close());

  it("shows the microphone and the next meeting, and announces its start once", async () => {
    await page.evaluate(() => window.__vorlinPreview.ctx.openTab("meet", 60 * 60000));
    await page.waitForTimeout(50);
    assert.equal(await page.textContent(".mt-state"), "Your mic is live");
    assert.equal(await page.textContent(".mt-apps"), "In use by Zoom");
    assert.equal(await page.textContent(".mt-title"), "Design sync");
    assert.match(await page.textContent(".mt-when"), /^In \d+m · /);
    assert.equal(await page.textContent(".mt-join"), "Join Meet");
    await shot(page, "meeting-page");
    const untilStart = await page.evaluate(() => window.__vorlinPreview.meeting.next().start - Date.now());
    await listen(page);
    await page.clock.runFor(untilStart + 2000);
    assert.equal(await view(page), "notice");
    assert.equal(await page.textContent(".n-title"), "Design sync is starting");
    assert.equal(await page.textContent(".n-sub"), "Meet meeting");
    assert.equal(await page.textContent(".n-act"), "Join");
    await shot(page, "meeting-start");
    await page.clock.runFor(30000); // the notice runs its course; it is not raised again
    assert.match(await page.textContent(".mt-when"), /^Now · ends /);
    assert.deepEqual(
      (await heard(page)).filter(([, text]) => text.includes("Design sync")),
      [["assertive", "Design sync is starting. Meet meeting"]],
    );
  });

  it("sets the microphone to what its button offers, whatever came meanwhile", async () => {
    // The button shows "muted" (the last status); the server's state has since gone the other
    // way: a click unmutes, where a toggle would mute once more.
    const asked = await page.evaluate(async () => {
      const p = window.__vorlinPreview;
      const calls = [];
      const restore = [
        p.answer("mic_set", (args) => (calls.push(args), null)),
        p.answer("mic_toggle", () => (calls.push("toggle"), null)),
      ];
      const live = await p.ctx.backend.call("mic_status");
      p.emit("mic", { ...live, muted: true, mutedByUs: true });
      document.querySelector(".mic-big").click();
      p.emit("mic", live);
      document.querySelector(".mic-big").click();
      for (const r of restore) r();
      return calls;
    });
    assert.deepEqual(asked, [{ muted: false }, { muted: true }]);
  });

  it("flashes the mute shortcut and says when a calendar cannot be loaded", async () => {
    await page.evaluate(() => window.__vorlinPreview.emit("mic-hotkey"));
    await page.click(".mic-big");
    assert.equal(await page.textContent(".n-title"), "Mic muted");
    assert.equal(await page.textContent(".mt-state"), "Your mic is muted");
    await page.evaluate(() => {
      // The demo link read well once; now it fails.
      window.__vorlinPreview.answer("fetch_calendar", async () => {
        throw new Error("calendar link answered 404");
      });
    });
    await page.evaluate(() => window.__vorlinPreview.meeting.loadCalendar());
    assert.equal(await page.textContent(".mt-title"), "Calendar not loaded");
    assert.equal(await page.textContent(".mt-when"), "calendar link answered 404");
    assert.equal(await page.isVisible(".mt-join"), true); // the last good read still offers it
    await page.evaluate(() => {
      window.__vorlinPreview.ctx.settings.calendarLinks = [];
      return window.__vorlinPreview.meeting.loadCalendar();
    });
    assert.equal(await page.textContent(".mt-title"), "No calendar yet");
    assert.equal(await page.isVisible(".mt-setup"), true);
  });
});

describe("every view at every size", () => {
  it("keeps a screenshot of each as an artifact", async () => {
    const preview = await openPreview("?bounds", { clock: true });
    try {
      const { page } = preview;
      const views = {
        compact: () => {},
        expanded: () => window.__vorlinPreview.ctx.openTab("media", 3600e3),
        timer: () => window.__vorlinPreview.ctx.openTab("timer", 3600e3),
        meeting: () => window.__vorlinPreview.ctx.openTab("meet", 3600e3),
        settings: () => window.__vorlinPreview.ctx.openTab("settings:general", 3600e3),
        notice: () =>
          window.__vorlinPreview.ctx.notice({
            icon: "bell",
            title: "A notice",
            sub: "with a line",
            urgent: true,
            ms: 3600e3,
          }),
        drop: () => window.__vorlinPreview.emit("file-drag", { type: "enter", count: 3 }),
      };
      for (const size of ["small", "medium", "large"]) {
        await page.evaluate((sz) => {
          const { ctx } = window.__vorlinPreview;
          ctx.settings.size = sz;
          ctx.save();
        }, size);
        await page.reload();
        await page.waitForSelector("html.ready");
        for (const [name, show] of Object.entries(views)) {
          await page.evaluate(show);
          await page.clock.runFor(800);
          await page.waitForTimeout(450); // transitions run on the real clock
          await page.screenshot({
            path: join(ARTIFACTS, `size-${size}-${name}.png`),
            clip: { x: 100, y: 0, width: 700, height: 420 },
          });
        }
      }
      assert.deepEqual(preview.problems, []);
    } finally {
      await preview.close();
    }
  });
});

describe("the AI page", () => {
  let preview, page;
  before(async () => {
    preview = await openPreview("", { clock: true });
    page = preview.page;
  });
  after(() => preview?.close());
  const labels = () => page.$$eval(".ai-card .ai-name", (l) => l.map((e) => e.textContent));

  it("invites to set up, then shows the plan limits, a key's spend and a reset timer", async () => {
    await page.evaluate(() => window.__vorlinPreview.ctx.openTab("ai", 60 * 60000));
    await page.waitForSelector(".ai-none");
    assert.match(await page.textContent(".ai-none"), /See how much AI you have left\./);
    await page.click(".ai-setup");
    assert.equal(await page.getAttribute("#island", "data-tab"), "settings");
    assert.equal(await page.isVisible('.set-sec[data-sec="ai"]'), true);

    // Claude's limits on, an admin key saved, a budget and a timer: each card appears.
    await page.click('.switch[data-key="aiClaude"]');
    await page.fill('.key-block[data-provider="anthropic"] .key-inp', "sk-ant-admin01-demo");
    await page.click('.key-block[data-provider="anthropic"] .key-save');
    await page.fill('.key-block[data-provider="anthropic"] .budget-inp', "50");
    await page.press('.key-block[data-provider="anthropic"] .budget-inp', "Enter");
    await page.fill(".t-name", "ChatGPT Plus");
    await page.click(".t-add");
    await page.evaluate(() => window.__vorlinPreview.ctx.openTab("ai", 60 * 60000));
    await page.waitForFunction(() => document.querySelectorAll(".ai-card").length === 3);
    assert.deepEqual(await labels(), ["Claude plan", "Anthropic API", "Reset timers"]);
    assert.match(await page.textContent(".ai-card .ai-src"), /^via Claude Code · 1m ago$/);
    assert.deepEqual(await page.$$eval(".ai-card:first-child .ai-pct", (l) => l.map((e) => e.textContent)), [
      "62%",
      "41%",
    ]);
    const spend = await page.$$eval(".ai-card:nth-child(2) .ai-row > *", (l) => l.map((e) => e.textContent));
    assert.deepEqual(spend, ["This month", "", "$42.75", "of $50"]);
    assert.equal(await page.getAttribute(".ai-card:nth-child(2) .ai-bar i", "class"), "warm"); // 85.5 %
    assert.match(await page.textContent(".ai-row.manual .ai-reset"), /^resets in 3h 0m · /);
    await shot(page, "ai-page");

    // Removing the key takes its card away at once.
    await page.evaluate(() => window.__vorlinPreview.ctx.openTab("settings:ai", 60 * 60000));
    await page.click('.key-block[data-provider="anthropic"] .key-del');
    await page.evaluate(() => window.__vorlinPreview.ctx.openTab("ai", 60 * 60000));
    await page.waitForFunction(() => document.querySelectorAll(".ai-card").length === 2);
    assert.deepEqual(await labels(), ["Claude plan", "Reset timers"]);
    assert.deepEqual(preview.problems, []);
  });

  it("warns when the five-hour limit passes 80 %", async () => {
    await page.evaluate(() => {
      window.__vorlinPreview.answer("ai_claude_limits", async () => ({
        updatedAt: Date.now(),
        fiveHour: { usedPercentage: 83, resetsAt: Date.now() / 1000 + 1800 },
        sevenDay: null,
        spendLimit: null,
      }));
    });
    await page.evaluate(() => window.__vorlinPreview.ctx.collapse());
    await listen(page);
    await page.clock.runFor(30_000);
    await page.waitForFunction(() => document.querySelector(".n-title")?.textContent.startsWith("Claude: 83%"));
    assert.equal(await page.textContent(".n-sub"), "Resets in 30m");
    const warned = (await heard(page)).filter(([, text]) => text.startsWith("Claude: 83%"));
    assert.equal(warned.length, 1);
    assert.equal(warned[0][0], "polite");
  });
});

describe("the earbuds card", () => {
  let preview, page;
  before(async () => {
    preview = await openPreview("", { clock: true });
    page = preview.page;
    // No call and no meeting ahead: the compact line is free for the earbuds.
    await emit(page, "mic", MIC_NO_CALL);
    await page.evaluate(() => {
      window.__vorlinPreview.ctx.settings.calendarLinks = [];
      return window.__vorlinPreview.meeting.loadCalendar();
    });
  });
  after(() => preview?.close());

  const buds = (extra = {}) => ({
    name: "Jane's Buds",
    level: null,
    left: 80,
    right: 70,
    case: 50,
    chargingLeft: false,
    chargingRight: false,
    chargingCase: true,
    source: "broadcast",
    ...extra,
  });

  it("pops up when buds connect, fills its rings, then stays in the compact line", async () => {
    // The demo's buds were there at start: not announced.
    assert.notEqual(await view(page), "device");
    await emit(page, "earbuds", { radio: true, devices: [] });
    await listen(page);
    await emit(page, "earbuds", { radio: true, devices: [buds()] });
    assert.equal(await view(page), "device");
    assert.deepEqual(
      (await heard(page)).map(([how, text]) => [how, text.split(".")[0]]),
      [["polite", "Jane's Buds connected"]],
    );
    assert.equal(await page.textContent(".b-info b"), "Jane's Buds");
    assert.deepEqual(await page.$$eval(".b-lab", (l) => l.map((e) => e.textContent)), ["Left", "Right", "Case"]);
    assert.equal(await page.$$eval(".b-lab .bolt", (l) => l.length), 1);
    await page.clock.runFor(100); // two frames later the arcs fill
    assert.equal(await page.getAttribute(".b-card", "class"), "b-card fill");
    await page.waitForTimeout(1400); // the fill runs on the real clock
    const arc = await page.$eval(".b-ring .br-fg", (e) => parseFloat(getComputedStyle(e).strokeDashoffset));
    assert.ok(Math.abs(arc - 2 * Math.PI * 22 * 0.2) < 0.5, `the left ring stops at 80 %: ${arc}`);
    await shot(page, "earbuds-card");

    await page.clock.runFor(4800);
    assert.equal(await view(page), "compact");
    assert.equal(await page.getAttribute("#island", "data-cmode"), "earbuds");
    assert.equal(await page.textContent(".c-title"), "Jane's Buds");
    assert.equal(await page.textContent(".c-text"), "L 80% · R 70%");
    const green = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--green"));
    const textColour = await page.$eval(".c-text", (e) => getComputedStyle(e).color);
    assert.equal(
      textColour,
      await page.evaluate((c) => {
        const probe = document.createElement("span");
        probe.style.color = c;
        document.body.append(probe);
        const got = getComputedStyle(probe).color;
        probe.remove();
        return got;
      }, green.trim()),
    );
    await shot(page, "compact-earbuds");
    await page.clock.runFor(8100);
    assert.notEqual(await page.getAttribute("#island", "data-cmode"), "earbuds");
  });

  it("redraws the card only when what it shows changes", async () => {
    await page.$eval(".b-ring", (e) => (e.dataset.seen = "1"));
    await emit(page, "earbuds", { radio: true, devices: [buds()] });
    assert.equal(await page.$eval(".b-ring", (e) => e.dataset.seen ?? ""), "1");
    // The fill starts again from empty: the card's classes, as they change.
    await page.$eval(".b-card", (card) => {
      window.__cardClasses = [];
      new MutationObserver(() => window.__cardClasses.push(card.className)).observe(card, { attributes: true });
    });
    await emit(page, "earbuds", { radio: true, devices: [buds({ left: 10, case: null })] });
    assert.equal(await page.$eval(".b-ring", (e) => e.dataset.seen ?? ""), "");
    await page.clock.runFor(100);
    assert.deepEqual(await page.evaluate(() => window.__cardClasses), ["b-card", "b-card fill"]);
    assert.equal(await page.$$eval(".b-ring.low", (l) => l.length), 1);
    // A level the system reports alone: one ring; none at all: said so.
    await emit(page, "earbuds", { radio: true, devices: [buds({ left: null, right: null, case: null, level: 15 })] });
    assert.deepEqual(await page.$$eval(".b-lab", (l) => l.map((e) => e.textContent)), ["Battery"]);
    await emit(page, "earbuds", { radio: true, devices: [buds({ left: null, right: null, case: null })] });
    assert.equal(await page.textContent(".b-none"), "Battery not reported");
    assert.deepEqual(preview.problems, []);
  });
});

describe("the prompter", () => {
  let preview, page;
  const offset = () =>
    page.evaluate(() => -new DOMMatrix(getComputedStyle(document.querySelector(".pr-text")).transform).m42);
  const status = () => page.textContent(".pr-status");
  before(async () => {
    preview = await openPreview("", { clock: true });
    page = preview.page;
    await page.evaluate(() =>
      localStorage.setItem(
        "vorlin.settings",
        JSON.stringify({
          notes: {
            scripts: [
              {
                id: "pitch01",
                title: "Pitch",
                text: Array.from({ length: 30 }, (_, i) => `Sentence number ${i} of the pitch.`).join(" "),
              },
            ],
            activeId: "pitch01",
          },
        }),
      ),
    );
    await page.reload();
    await page.waitForSelector("html.ready");
  });
  after(() => preview?.close());

  it("is offered when a call is on, opens from the notice, scrolls by the clock, pauses and scrolls by the wheel", async () => {
    // The demo microphone is in use by a call app from the start.
    await page.waitForFunction(() => document.querySelector(".n-title")?.textContent === "Call started");
    assert.equal(await page.textContent(".n-sub"), "Open your notes: Pitch");
    assert.equal(await page.textContent("#say-polite"), "Call started. Open your notes: Pitch");
    await pauseClock(page); // from here only runFor scrolls
    // The pointer on the notice leaves its button there (the panel opens only once it ends).
    await page.hover(".n-act");
    await page.clock.runFor(1000);
    assert.equal(await view(page), "notice");
    await page.click(".n-act");
    assert.equal(await view(page), "prompter");
    const box = await page.evaluate(() => {
      const s = getComputedStyle(document.getElementById("island"));
      return [s.getPropertyValue("--w"), s.getPropertyValue("--h")];
    });
    assert.deepEqual(box, ["640px", "138px"]);
    assert.equal(await page.isVisible(".pr-mic"), true); // in a call: the mic badge
    assert.equal(await page.textContent(".pr-mic-label"), "Live");

    await page.clock.runFor(10_000);
    assert.ok(Math.abs((await offset()) - 86.4) < 0.5, `8.64 px a second at speed 4 and size 24: ${await offset()}`);
    await page.keyboard.press(" ");
    assert.equal(await status(), "Paused");
    const paused = await offset();
    await page.clock.runFor(5000);
    assert.equal(await offset(), paused);

    await page.hover(".pr-viewport");
    await page.mouse.wheel(0, 100);
    await page.waitForFunction((was) => {
      const m = new DOMMatrix(getComputedStyle(document.querySelector(".pr-text")).transform).m42;
      return Math.abs(-m - (was + 50)) < 0.5;
    }, paused);
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.textContent(".pr-speed"), "5");
    await page.clock.runFor(700);
    await page.screenshot({
      path: join(ARTIFACTS, "preview-prompter.png"),
      clip: { x: 100, y: 0, width: 700, height: 200 },
    });
  });

  it("follows voice sync's matches and drops an unsure far jump", async () => {
    await page.click(".pr-voice");
    assert.equal(await status(), "Starting voice sync…");
    await page.clock.runFor(200);
    assert.equal(await status(), "Following your voice");
    const match = (index, confidence) =>
      emit(page, "notes-voice", { kind: "match", index, confidence, message: null, language: null });
    const top = (i) => page.evaluate((n) => document.querySelector(`.pr-text span[data-s="${n}"]`).offsetTop, i);
    await match(6, "medium");
    await page.clock.runFor(3000);
    assert.ok(Math.abs((await offset()) - ((await top(6)) - 2)) < 1, "glides to the sentence heard");
    assert.equal(await page.getAttribute('.pr-text span[data-s="6"]', "class"), "cur");
    await match(20, "medium"); // 14 ahead and not sure: dropped
    await page.clock.runFor(3000);
    assert.equal(await page.getAttribute('.pr-text span[data-s="6"]', "class"), "cur");
    await match(20, "high");
    await page.clock.runFor(3000);
    assert.equal(await page.getAttribute('.pr-text span[data-s="20"]', "class"), "cur");
    await page.keyboard.press("Escape");
    assert.notEqual(await view(page), "prompter");
    assert.deepEqual(preview.problems, []);
  });
});
