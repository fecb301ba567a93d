// What a screen reader hears of the mute shortcut on the real island: the time from the key press
// to a listener on the accessibility bus (libatspi, as Orca listens) hearing "Mic muted" or
// "Mic on", beside the floor of the same path without the island's work: an element added to the
// same live region by a script of the test, heard by the same listener. Run inside
// scripts/test-env.sh.
//   node bench/a11y_bench.mjs BUILD_DIR
import { execFileSync } from "node:child_process";
import { resolve } from "node:path";

process.env.VORLIN_BUILD ??= resolve(process.argv[2] ?? "build");
const { A11Y_ENV, accessibilityBus, accessible, Island, screenReader, waitFor } =
  await import("../tests/e2e/harness.mjs");
const ROUNDS = 20;

const bus = await accessibilityBus();
const island = await Island.start(A11Y_ENV);
await waitFor(async () => (await island.call("mic_status")).value.hotkeyOk, "the shortcut registered");
// A screen reader reads the tree first.
await waitFor(() => accessible(bus.env).found, "the island in the tree", 20_000);
const { heard, stop } = await screenReader(island, bus.env);
/** When `text` arrives after entry `from` of what was heard. */
const arrival = async (text, from) =>
  (await waitFor(() => heard.slice(from).find((h) => h.text.startsWith(text)), text)).at;

const shortcut = [];
const floor = [];
for (let i = 0; i < ROUNDS; i++) {
  let from = heard.length;
  let t0 = performance.now();
  execFileSync("xdotool", ["key", "super+shift+a"]);
  shortcut.push((await arrival(i % 2 ? "Mic on" : "Mic muted", from)) - t0);
  from = heard.length;
  t0 = performance.now();
  await island.script(
    `const p = document.createElement("p"); p.textContent = arguments[0]; document.getElementById("say-polite").replaceChildren(p)`,
    `floor ${i}`,
  );
  floor.push((await arrival(`floor ${i}`, from)) - t0);
}
if (ROUNDS % 2) execFileSync("xdotool", ["key", "super+shift+a"]); // not left muted
stop();
await island.stop();
bus.stop();

const ms = (v) => `${v.toFixed(1).padStart(6)} ms`;
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const slowest = (v) => Math.max(...v);
console.log(`screen reader: the mute shortcut until a listener on the accessibility bus hears it (${ROUNDS} presses)`);
console.log(
  `  the island (key, mute, page, live region)   median ${ms(median(shortcut))}   slowest ${ms(slowest(shortcut))}`,
);
console.log(
  `  an element added by script (floor)          median ${ms(median(floor))}   slowest ${ms(slowest(floor))}`,
);
