// The island beside a bare WebKitGTK window (the floor), in one run under the virtual display:
// command round-trip through the bridge, memory (PSS over the app and its web processes),
// idle CPU, and the time from process start to the island's first painted frame.
//   node bench/island_bench.mjs BUILD_DIR      (BENCH_IDLE_S sets the idle window, default 60)
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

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
    await until(
      async () => (await fetch(`${base}/status`).catch(() => null))?.ok,
    );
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
function children(pid) {
  const out = [];
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(d), ...children(Number(d)));
    } catch {}
  }
  return out;
}
const tree = (pid) => [pid, ...children(pid)];
function pssMb(pids) {
  let kb = 0;
  for (const p of pids) {
    try {
      kb += Number(
        readFileSync(`/proc/${p}/smaps_rollup`, "utf8").match(
          /^Pss:\s+(\d+)/m,
        )[1],
      );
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

/** The alpha bytes of a window's own buffer: the pill is opaque, the rest transparent. */
function painted(win) {
  try {
    const b = execFileSync("xwd", ["-id", win, "-silent"], {
      maxBuffer: 64 << 20,
    });
    const start = b.readUInt32BE(0) + b.readUInt32BE(76) * 12;
    for (let i = start + 3; i < b.length; i += 4) if (b[i] === 255) return true;
  } catch {}
  return false;
}

function islandWindow(pid) {
  try {
    for (const id of execFileSync(
      "xdotool",
      ["search", "--classname", "^vorlin$"],
      { encoding: "utf8" },
    )
      .split("\n")
      .filter(Boolean)) {
      if (
        /Width: 180/.test(
          execFileSync("xwininfo", ["-id", id], { encoding: "utf8" }),
        )
      )
        return id;
    }
  } catch {}
  return null;
}

async function launch(binary, extraEnv = {}) {
  const t0 = performance.now();
  const child = spawn(binary, ["--no-tray"], {
    env: freshEnv(extraEnv),
    stdio: "ignore",
  });
  return { child, t0 };
}

// --- run ---------------------------------------------------------------------------------
const rows = [];
const line = (label, a, b, unit, digits = 2) => {
  rows.push(
    `${label.padEnd(38)} ${a.toFixed(digits).padStart(10)} ${b.toFixed(digits).padStart(10)}   ${unit}   ${(a / b).toFixed(2)}x`,
  );
};

// "set_capture_hidden" does nothing on Linux: a no-op command with one argument.
const oursRt = await roundTrip(
  ours,
  "set_capture_hidden",
  { hidden: false },
  4811,
);
const bareRt = await roundTrip(bare, "noop", { hidden: false }, 4812);
line(
  "round trip, median per call",
  percentile(oursRt, 0.5),
  percentile(bareRt, 0.5),
  "ms",
);
line(
  "round trip, p99 of 50-call batches",
  percentile(oursRt, 0.99),
  percentile(bareRt, 0.99),
  "ms",
);

// Start-up to the first painted frame, then memory after the start settles.
const island = await launch(ours);
const win = await until(() => islandWindow(island.child.pid));
await until(() => painted(win));
const firstFrame = performance.now() - island.t0;
// Every process is measured the same time after its start, once its web process has settled.
const SETTLE = 10_000;
await sleep(Math.max(0, SETTLE - (performance.now() - island.t0)));
const oursPss = pssMb(tree(island.child.pid));

const floor = await launch(bare);
await sleep(SETTLE);
const barePss = pssMb(tree(floor.child.pid));
floor.child.kill();
const floorNoComp = await launch(bare, {
  WEBKIT_DISABLE_COMPOSITING_MODE: "1",
});
await sleep(SETTLE);
const bareNoCompPss = pssMb(tree(floorNoComp.child.pid));
floorNoComp.child.kill();

line("memory, PSS app + web processes", oursPss, barePss, "MB", 1);
line("  the same, floor with compositing off", oursPss, bareNoCompPss, "MB", 1);

const pids = tree(island.child.pid);
const c0 = cpuTicks(pids);
await sleep(idleSeconds * 1000);
const cpu = ((cpuTicks(pids) - c0) / 100 / idleSeconds) * 100;
island.child.kill();

console.log(
  `island vs bare WebKitGTK window (${CALLS} sequential calls; idle ${idleSeconds} s)`,
);
console.log(
  `${"".padEnd(38)} ${"vorlin".padStart(10)} ${"floor".padStart(10)}   unit   ratio`,
);
for (const r of rows) console.log(r);
console.log(
  `idle CPU over ${idleSeconds} s: ${cpu.toFixed(3)} % of one core (goal under 0.2 %)`,
);
console.log(
  `process start to first painted frame: ${firstFrame.toFixed(0)} ms`,
);
process.exit(0);
