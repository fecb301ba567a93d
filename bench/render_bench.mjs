// Time of the island's render and of one 250 ms loop tick, in headless Chromium on the preview
// build, for representative states: median and 99th percentile per call.
//   node bench/render_bench.mjs BUILD_DIR
import { join, resolve } from "node:path";
process.env.VORLIN_BUILD = resolve(process.argv[2] ?? "build");
const { openPreview } = await import("../tests/e2e/preview_page.mjs");

const preview = await openPreview();
const { page } = preview;
const CALLS = 5000;
const BATCH = 50; // Chromium coarsens performance.now() to 0.1 ms: time batches

const states = {
  idle: () => {
    const { island, meeting, playing } = window.__vorlinPreview;
    meeting.state.mic = { ...meeting.state.mic, inUse: false };
    playing.media = null;
    playing.peekUntil = 0;
    island.m.hovered = false;
    meeting.state.events = [];
  },
  "compact call": () => {
    const { meeting } = window.__vorlinPreview;
    meeting.state.mic = {
      ...meeting.state.mic,
      hasMic: true,
      inUse: true,
      muted: true,
      mutedByUs: true,
      apps: ["zoom"],
    };
  },
  "expanded media with artwork": () => {
    const { island, playing } = window.__vorlinPreview;
    const png =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP4z8DwHwyBNMN/BgYGAH/0B/kSWKOVAAAAAElFTkSuQmCC";
    playing.apply({
      title: "Song",
      artist: "A",
      album: "",
      app: "spotify",
      artUrl: png,
      playing: true,
      canPlayPause: true,
      canNext: true,
      canPrev: true,
      positionMs: 1000,
      durationMs: 200000,
      sampledAt: Date.now(),
    });
    island.m.hovered = true;
    island.m.tab = "media";
  },
  "settings page": () => {
    const { island } = window.__vorlinPreview;
    island.m.hovered = true;
    island.m.tab = "settings";
  },
};

console.log(`island render in headless Chromium (${CALLS} calls each)`);
console.log(`${"".padEnd(32)} ${"median ms".padStart(10)} ${"p99 ms".padStart(10)}   (per call, batches of ${BATCH})`);
/** Median and 99th percentile per call of island[method], timed in batches. */
const measure = (method) =>
  page.evaluate(
    ([n, batch, m]) => {
      const { island } = window.__vorlinPreview;
      const t = [];
      for (let i = 0; i < n / batch; i++) {
        const s = performance.now();
        for (let j = 0; j < batch; j++) island[m]();
        t.push((performance.now() - s) / batch);
      }
      t.sort((a, b) => a - b);
      return [t[Math.floor(t.length / 2)], t[Math.floor(t.length * 0.99)], island.m.view];
    },
    [CALLS, BATCH, method],
  );
const row = (label, r) =>
  console.log(label.padEnd(33) + `${r[0].toFixed(4).padStart(10)} ${r[1].toFixed(4).padStart(10)}`);

for (const [name, setup] of Object.entries(states)) {
  await page.evaluate(setup);
  const r = await measure("render");
  row(`render, ${name} (${r[2]})`, r);
}
row("250 ms loop tick", await measure("loop"));
console.log("(render goal: well under 1 ms median; the loop reads no layout, so it forces none)");
await preview.close();
process.exit(0);
