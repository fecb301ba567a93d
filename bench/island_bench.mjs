// The island beside a bare WebKitGTK window (the floor), in one run under the virtual display:
// command round-trip through the bridge, memory (PSS over the app and its web processes),
// idle CPU, and the time from process start to the island's first painted frame.
//   node bench/island_bench.mjs BUILD_DIR      (BENCH_IDLE_S sets the idle window, default 60)
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { children } from "./proc.mjs";

const build = resolve(process.argv[2] ?? "build");
const ours = join(build, "vorlin");
const bare = join(build, "bench", "bare_webkit");
const idleSeconds = Number(process.env.BENCH_IDLE_S ?? 60);
const CALLS = 10_000;
const BATCH = 50; // performance.now() ticks in whole milliseconds in WebKit: time batches

function freshEnv(extra = {}) {
  const home = mkdtempSync(join(tmpdir(), "vorlin-bench-"));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, "d"),
    XDG_CONFIG_HOME: join(home, "c"),
    XDG_RUNTIME_DIR: join(home, "r"),
    ...extra,
  };
  mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  return env;
}

async function until(check, ms = 20_000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out");
    await sleep(20);
  }
}

function percentile(values, p) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(p * (s.length - 1)))];
}

// --- round trip through WebDriver-driven pages --------------------------------------------
async function roundTrip(binary, cmd, args, port) {
  const env = freshEnv();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env,
    stdio: "ignore",
  });
  const base = `http://127.0.0.1:${port}`;
  const wd = async (method, path, body) => {
    const r = await fetch(base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body && JSON.stringify(body),
    });
    return (await r.json()).value;
  };
  try {
    await until(async () => (await fetch(`${base}/status`).catch(() => null))?.ok);
    const { sessionId } = await wd("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary, args: ["--automation"] },
        },
      },
    });
    await until(
      async () =>
        (await wd("POST", `/session/${sessionId}/execute/sync`, {
          script: "return document.readyState === 'complete'",
          args: [],
        })) === true,
    );
    await sleep(500);
    const perCall = await wd("POST", `/session/${sessionId}/execute/async`, {
      script: `const [cmd, args, calls, batch, done] = arguments;
        const ipc = window.webkit.messageHandlers.ipc; const out = [];
        (async () => {
          for (let b = 0; b < calls / batch; b++) {
            const t = performance.now();
            for (let i = 0; i < batch; i++) await ipc.postMessage({cmd, args});
            out.push((performance.now() - t) / batch);
          }
          done(out);
        })();`,
      args: [cmd, args, CALLS, BATCH],
    });
    await wd("DELETE", `/session/${sessionId}`);
    return perCall;
  } finally {
    driver.kill();
  }
}

// --- process trees, memory and CPU ---------------------------------------------------------
const tree = (pid) => [pid, ...children(pid)];
function pssMb(pids) {
  let kb = 0;
  for (const p of pids) {
    try {
      kb += Number(readFileSync(`/proc/${p}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+)/m)[1]);
    } catch {}
  }
  return kb / 1024;
}
function cpuTicks(pids) {
  let t = 0;
  for (const p of pids) {
    try {
      const f = readFileSync(`/proc/${p}/stat`, "utf8")
        .slice(readFileSync(`/proc/${p}/stat`, "utf8").lastIndexOf(")") + 2)
        .split(" ");
      t += Number(f[11]) + Number(f[12]);
    } catch {}
  }
  return t;
}

/** Whether a window's own buffer shows the pill: some opaque pixels, but not in its top-left
 * corner. (Before its first frame WebKit shows the whole window opaque black, which does not count.) */
function painted(win) {
  try {
    const b = execFileSync("xwd", ["-id", win, "-silent"], {
      stdio: ["ignore", "pipe", "ignore"],
      maxBuffer: 64 << 20,
    });
    const start = b.readUInt32BE(0) + b.readUInt32BE(76) * 12;
    if (b[start + 3] === 255) return false;
    for (let i = start + 3; i < b.length; i += 4) if (b[i] === 255) return true;
  } catch {}
  return false;
}

/** The process's 180-pixel-wide window (the island and the bare window both start at that width). */
function windowOf(pid) {
  try {
    const quiet = { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] };
    const ids = execFileSync("xdotool", ["search", "--pid", String(pid)], quiet);
    for (const id of ids.split("\n").filter(Boolean)) {
      if (/Width: 180/.test(execFileSync("xwininfo", ["-id", id], quiet))) return id;
    }
  } catch {}
  return null;
}

function launch(binary, extraEnv = {}) {
  const t0 = performance.now();
  const child = spawn(binary, ["--no-tray"], { env: freshEnv(extraEnv), stdio: "ignore" });
  return { child, t0 };
}

/** Process start to the first frame with the pill in it, in ms. */
async function firstFrame(binary, extraEnv) {
  const p = launch(binary, extraEnv);
  const win = await until(() => windowOf(p.child.pid));
  await until(() => painted(win), 20_000);
  const ms = performance.now() - p.t0;
  p.child.kill();
  await new Promise((r) => p.child.once("exit", r));
  return ms;
}

// --- run ---------------------------------------------------------------------------------
const rows = [];
const line = (label, a, b, unit, digits = 2) => {
  rows.push(
    `${label.padEnd(38)} ${a.toFixed(digits).padStart(10)} ${b.toFixed(digits).padStart(10)}   ${unit}   ${(a / b).toFixed(2)}x`,
  );
};

// "set_capture_hidden" does nothing on Linux: a no-op command with one argument.
const oursRt = await roundTrip(ours, "set_capture_hidden", { hidden: false }, 4811);
const bareRt = await roundTrip(bare, "noop", { hidden: false }, 4812);
line("round trip, median per call", percentile(oursRt, 0.5), percentile(bareRt, 0.5), "ms");
line("round trip, p99 of 50-call batches", percentile(oursRt, 0.99), percentile(bareRt, 0.99), "ms");

// Start-up to the first painted frame, alternating the two, median of nine each. The floor draws
// the same pill with compositing off, as the island does.
const NO_COMPOSITING = { WEBKIT_DISABLE_COMPOSITING_MODE: "1" };
const frames = { ours: [], bare: [] };
for (let i = 0; i < 9; i++) {
  frames.ours.push(await firstFrame(ours));
  frames.bare.push(await firstFrame(bare, NO_COMPOSITING));
}
line("process start to first painted frame", percentile(frames.ours, 0.5), percentile(frames.bare, 0.5), "ms", 0);

// Memory: each process alone (shared pages would otherwise be split between them), measured the
// same time after its start, once its web process has settled.
const SETTLE = 10_000;
async function settledPss(binary, extraEnv) {
  const p = launch(binary, extraEnv);
  await sleep(SETTLE);
  const mb = pssMb(tree(p.child.pid));
  p.child.kill();
  await new Promise((r) => p.child.once("exit", r));
  return mb;
}
const oursPss = await settledPss(ours);
const barePss = await settledPss(bare);
const bareNoCompPss = await settledPss(bare, NO_COMPOSITING);
line("memory, PSS app + web processes", oursPss, barePss, "MB", 1);
line("  the same, floor with compositing off", oursPss, bareNoCompPss, "MB", 1);

// Idle CPU: the three side by side over the same window, after they settled.
const running = [launch(ours), launch(bare), launch(bare, NO_COMPOSITING)];
await sleep(SETTLE);
const procs = running.map((p) => tree(p.child.pid));
const c0 = procs.map(cpuTicks);
await sleep(idleSeconds * 1000);
const cpu = procs.map((pids, i) => ((cpuTicks(pids) - c0[i]) / 100 / idleSeconds) * 100);
for (const p of running) p.child.kill();

console.log(`island vs bare WebKitGTK window (${CALLS} sequential calls; idle ${idleSeconds} s)`);
console.log(`${"".padEnd(38)} ${"vorlin".padStart(10)} ${"floor".padStart(10)}   unit   ratio`);
for (const r of rows) console.log(r);
const cpuRow = (label, a, b) =>
  console.log(
    `${label.padEnd(38)} ${a.toFixed(3).padStart(10)} ${b.toFixed(3).padStart(10)}   % of one core   +${(a - b).toFixed(3)}`,
  );
cpuRow("idle CPU", cpu[0], cpu[1]);
cpuRow("  the same, floor with compositing off", cpu[0], cpu[2]);
console.log("(goals: first frame at most 1.2x, memory at most 1.34x, idle CPU within 0.05 % of the floor)");
process.exit(0);
