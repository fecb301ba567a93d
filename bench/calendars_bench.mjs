// The desktop calendars on the real island, beside a real Evolution Data Server on a session bus
// of the run's own: the time from an event created on the desktop to the "meetings" event
// reaching the page, and the island's idle CPU and wake-ups following three desktop calendars,
// beside the same island on a desktop without a calendar server. Run inside scripts/test-env.sh.
//   node bench/calendars_bench.mjs BUILD_DIR      (BENCH_IDLE_S sets the idle window, default 30)
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

process.env.VORLIN_BUILD ??= resolve(process.argv[2] ?? "build");
const { Island, newHome, ownSessionBus, SOURCE, waitFor } = await import("../tests/e2e/harness.mjs");
const { children } = await import("./proc.mjs");
const idleSeconds = Number(process.env.BENCH_IDLE_S ?? 30);
const ROUNDS = 10;
const H = 3_600_000;

function source(home, uid, text) {
  const folder = join(home, "config", "evolution", "sources");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${uid}.source`), text);
}

/** CPU ticks of the processes (their threads, ended ones too) and the context switches of each
 * of their threads, by thread id. */
function cost(pids) {
  let ticks = 0;
  const switches = new Map();
  for (const p of pids) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(f[11]) + Number(f[12]);
      for (const t of readdirSync(`/proc/${p}/task`)) {
        const status = readFileSync(`/proc/${p}/task/${t}/status`, "utf8");
        let n = 0;
        for (const m of status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)/gm)) n += Number(m[1]);
        switches.set(t, n);
      }
    } catch {}
  }
  return { ticks, switches };
}

async function idle(island) {
  const pids = [island.pid, ...children(island.pid)];
  const a = cost(pids);
  await sleep(idleSeconds * 1000);
  const b = cost(pids);
  // The threads there at both looks (a pool's short-lived threads are missed, not miscounted).
  let switches = 0;
  for (const [t, n] of b.switches) if (a.switches.has(t)) switches += n - a.switches.get(t);
  return { cpu: ((b.ticks - a.ticks) / 100 / idleSeconds) * 100, wakeups: (switches * 60) / idleSeconds };
}

async function withCalendars() {
  const home = newHome("vorlin-bench-");
  source(
    home,
    "acct",
    "[Data Source]\nDisplayName=ada@example.org\nEnabled=true\nParent=\n\n[Collection]\nBackendName=none\n",
  );
  for (const [uid, name] of [
    ["work", "Work"],
    ["team", "Team"],
  ])
    source(
      home,
      uid,
      `[Data Source]\nDisplayName=${name}\nEnabled=true\nParent=acct\n\n[Calendar]\nBackendName=local\n`,
    );
  const { bus, env } = await ownSessionBus(home);
  const eds = (...args) =>
    execFileSync("/usr/bin/python3", [join(SOURCE, "tests/e2e/eds.py"), ...args], { env, encoding: "utf8" });
  const start = Math.floor(Date.now() / H) * H + H;
  for (const s of ["--source=system-calendar", "--source=work", "--source=team"]) eds(s, "fill", "40", String(start));
  const island = await Island.start(
    { DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS, XDG_CACHE_HOME: env.XDG_CACHE_HOME },
    home,
  );
  try {
    const followed = () =>
      island.call("desktop_calendars").then((r) => r.value.calendars.filter((c) => c.followed && c.loaded).length);
    await waitFor(async () => (await followed()) === 3, "three calendars followed", 30_000);
    // When each "meetings" event reaches the page, by the page's clock (the same wall clock).
    await island.script(`window.__arrivals = []; const emit = window.__vorlin.emit;
      window.__vorlin.emit = (n, p) => { if (n === "meetings") window.__arrivals.push([Date.now(), JSON.stringify(p)]); emit(n, p); };`);
    const took = [];
    for (let i = 0; i < ROUNDS; i++) {
      const uid = `bench-${i}`;
      const created = Number(eds("--source=work", "put", uid, `Bench ${i}`, String(start + 30 * 60_000), "15").trim());
      const seen = await waitFor(
        () =>
          island.script("return window.__arrivals.find(([, p]) => p.includes(arguments[0]))?.[0] ?? null", `"${uid}"`),
        "the new event on the page",
        20_000,
      );
      took.push(seen - created);
    }
    took.sort((a, b) => a - b);
    // The floor: the same server telling a bare view client of an event just created.
    const floor = execFileSync("/usr/bin/python3", [join(SOURCE, "bench/eds_view_floor.py"), String(ROUNDS)], {
      env,
      encoding: "utf8",
    })
      .trim()
      .split("\n")
      .map(Number)
      .sort((a, b) => a - b);
    await sleep(3000); // the views' last words
    const cost = await idle(island);
    return { took, floor, cost };
  } finally {
    await island.stop();
    bus.kill();
  }
}

async function withoutCalendars() {
  const home = newHome("vorlin-bench-");
  const { bus, env } = await ownSessionBus(home, { services: false });
  const island = await Island.start({ DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS }, home);
  try {
    await sleep(3000);
    return await idle(island);
  } finally {
    await island.stop();
    bus.kill();
  }
}

const a = await withCalendars();
const b = await withoutCalendars();
const ms = (v) => `${v.toFixed(0).padStart(6)} ms`;
console.log(`desktop calendars: an event created in Evolution Data Server until the page has it (${ROUNDS} events)`);
const median = (v) => v[Math.floor(v.length / 2)];
console.log(
  `  the island's page                           median ${ms(median(a.took))}   slowest ${ms(a.took.at(-1))}`,
);
console.log(
  `  a bare libecal view client (floor)          median ${ms(median(a.floor))}   slowest ${ms(a.floor.at(-1))}`,
);
console.log(`the island's idle cost over ${idleSeconds} s              CPU of one core   wake-ups a minute`);
const row = (label, c) =>
  console.log(`  ${label.padEnd(44)} ${c.cpu.toFixed(3).padStart(7)} % ${c.wakeups.toFixed(0).padStart(10)}`);
row("three desktop calendars followed (120 events)", a.cost);
row("the same island, no calendar server (peer)", b);
console.log("  (the calendar server's own processes are not counted; the figures are the island's)");
process.exit(0);
