// What a screen reader hears of the mute shortcut on the real island: the time from the key press
// to a listener on the accessibility bus (libatspi, as Orca listens) hearing "Mic muted" or
// "Mic on", beside the floor of the same path without the island's work: an element added to the
// same live region by a script of the test, heard by the same listener. Run inside
// scripts/test-env.sh.
//   node bench/a11y_bench.mjs BUILD_DIR
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";

process.env.VORLIN_BUILD ??= resolve(process.argv[2] ?? "build");
const { Island, SOURCE, spawn, waitFor, x } = await import("../tests/e2e/harness.mjs");
const ROUNDS = 20;

const launcher = spawn("/usr/libexec/at-spi-bus-launcher", ["--launch-immediately"], { stdio: "ignore" });
await waitFor(() => {
  try {
    return /'[^']+'/.test(
      x("gdbus", "call", "--session", "-d", "org.a11y.Bus", "-o", "/org/a11y/bus", "-m", "org.a11y.Bus.GetAddress"),
    );
  } catch {
    return false;
  }
}, "the accessibility bus");
const env = { ...process.env };
delete env.NO_AT_BRIDGE;
delete env.WEBKIT_A11Y_BUS_ADDRESS;
const island = await Island.start({ NO_AT_BRIDGE: null, WEBKIT_A11Y_BUS_ADDRESS: null });
await waitFor(async () => (await island.call("mic_status")).value.hotkeyOk, "the shortcut registered");
// A screen reader reads the tree first (WebKit builds it on the first reading).
const ATSPI = join(SOURCE, "tests/e2e/atspi.py");
await waitFor(
  () => JSON.parse(execFileSync("/usr/bin/python3", [ATSPI, "tree"], { env, encoding: "utf8" })).found,
  "the island in the tree",
  20_000,
);

const listener = spawn("/usr/bin/python3", [ATSPI, "events"], {
  env,
  stdio: ["ignore", "pipe", "inherit"],
});
let waiting = null;
let rest = "";
listener.stdout.on("data", (d) => {
  const lines = (rest + d).split("\n");
  rest = lines.pop();
  for (const line of lines) {
    if (!line.startsWith("{")) continue;
    const { text } = JSON.parse(line);
    if (waiting && text.startsWith(waiting.text)) {
      const w = waiting;
      waiting = null;
      w.resolve(performance.now());
    }
  }
});
const hear = (text) => new Promise((resolve) => (waiting = { text, resolve }));
const say = (text) =>
  island.script(
    `const p = document.createElement("p"); p.textContent = arguments[0]; document.getElementById("say-polite").replaceChildren(p)`,
    text,
  );
// The listener hears the page once WebKit has handed it its tree.
let n = 0;
await waitFor(async () => {
  const heard = hear(`probe ${++n}`);
  await say(`probe ${n}`);
  return Promise.race([heard, new Promise((r) => setTimeout(() => r(false), 500))]);
}, "the listener hearing the island");

const shortcut = [];
const floor = [];
for (let i = 0; i < ROUNDS; i++) {
  const heard = hear(i % 2 ? "Mic on" : "Mic muted");
  const t0 = performance.now();
  execFileSync("xdotool", ["key", "super+shift+a"]);
  shortcut.push((await heard) - t0);
  const echo = hear(`floor ${i}`);
  const t1 = performance.now();
  await say(`floor ${i}`);
  floor.push((await echo) - t1);
}
if (ROUNDS % 2) execFileSync("xdotool", ["key", "super+shift+a"]); // not left muted
await island.stop();
listener.kill();
launcher.kill();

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
