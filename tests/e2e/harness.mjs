// Drives the real island through WebKitWebDriver, with a dependency-free WebDriver client.
// Each harness gets its own data, config and runtime folders, so tests never share an island.
import { spawn as spawnChild, execFileSync } from "node:child_process";
import { after } from "node:test";
import { existsSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";

export const BUILD = process.env.VORLIN_BUILD ?? join(dirname(fileURLToPath(import.meta.url)), "../../build");
// The island under test: the build folder's, or an installed one.
export const EXE = process.env.VORLIN_EXE ?? join(BUILD, "vorlin");
export const SOURCE = join(dirname(fileURLToPath(import.meta.url)), "../..");
export const ARTIFACTS = join(BUILD, "test-artifacts");

/** A port nobody listens on at this moment: the system's choice for a socket bound to port 0. */
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** WebKitWebDriver on a free port, answering. Another process may take the port between our
 * look and the driver's bind (test files run in parallel); the driver then ends at once, and
 * another port is tried. */
async function startDriver(env) {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
    let said = "";
    driver.stderr.on("data", (d) => said.length < 4000 && (said += d));
    let ended = false;
    driver.once("exit", () => (ended = true));
    const answers = async () => (await fetch(`http://127.0.0.1:${port}/status`).catch(() => null))?.ok;
    if ((await waitFor(async () => (ended ? "ended" : (await answers()) && "up"), "the driver")) === "up")
      return { port, driver };
    if (attempt === 3) throw new Error(`WebKitWebDriver ended at start three times; it said: ${said.slice(0, 400)}`);
  }
}

/** A script whose answer WebKitWebDriver lost on its way back (it happens, rarely, to a script
 * that ran): a check that met it is simply asked again, as checks are. */
const LOST_ANSWER = "Could not parse script result";

export async function waitFor(check, what, ms = 10_000) {
  const end = Date.now() + ms;
  for (let lost = 0; ;) {
    const v = await Promise.resolve()
      .then(check)
      .catch((e) => {
        if (!String(e.message).includes(LOST_ANSWER) || ++lost > 5) throw e;
      });
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

export function x(cmd, ...args) {
  return execFileSync(cmd, args, {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "pipe"],
  });
}

/** A fresh home for one island; every one made is removed when the test file ends. */
const homes = [];
export function newHome(prefix = "vorlin-e2e-") {
  const home = mkdtempSync(join(tmpdir(), prefix));
  homes.push(home);
  return home;
}
/** A new home; for a GNOME session, one whose island offered its shortcuts to GNOME at an
 * earlier start already (the first start's notice is its own test's, which passes a home). */
function gnomeHome(env) {
  const home = newHome();
  if (/GNOME/.test(env.XDG_CURRENT_DESKTOP ?? "")) {
    mkdirSync(join(home, "data", "app.vorlin.desktop"), { recursive: true });
    writeFileSync(join(home, "data", "app.vorlin.desktop", "settings.json"), '{"gnomeShortcutsOffered":true}\n');
  }
  return home;
}
process.on("exit", () => {
  // Retried, then left: a process that ended a moment ago (a web process after its island was
  // killed) may still write there, and a folder left in /tmp must not fail a run that passed.
  for (const home of homes) {
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    } catch (e) {
      console.warn(`left ${home}: ${e.code}`);
    }
  }
});

/** A session bus of its own, whose D-Bus-activated services (a calendar server) keep their data in
 * `home`: the environment to run beside it, with its address. `services: false` gives a bus that
 * can activate nothing, like a desktop without those services. */
export async function ownSessionBus(home, { services = true } = {}) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_RUNTIME_DIR: join(home, "run"),
  };
  mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700, recursive: true });
  const config = join(home, "bus.conf");
  const standard = readFileSync("/usr/share/dbus-1/session.conf", "utf8");
  writeFileSync(config, services ? standard : standard.replace(/<standard_session_servicedirs\s*\/>/, ""));
  const bus = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], {
    env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  env.DBUS_SESSION_BUS_ADDRESS = await new Promise((resolve) =>
    bus.stdout.once("data", (d) => resolve(String(d).trim().split("\n")[0])),
  );
  return { bus, env };
}

/** tests/net/https_server.py on 127.0.0.1, with a certificate from a CA made for the test in
 * `home` (an island started with SSL_CERT_FILE=home/ca.pem trusts it). Calendars written to
 * home/feeds/NAME are served at /feeds/NAME. */
export async function startHttpsServer(home) {
  const sh = (cmd) => x("sh", "-c", `cd '${home}' && ${cmd} 2>/dev/null`);
  sh("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=TestCA -keyout ca.key -out ca.pem");
  sh("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout srv.key -out srv.csr");
  sh(
    "printf 'subjectAltName=IP:127.0.0.1' > ext && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile ext -out srv.pem",
  );
  const server = spawn(
    "python3",
    [join(SOURCE, "tests/net/https_server.py"), join(home, "srv.pem"), join(home, "srv.key")],
    {
      stdio: ["ignore", "pipe", "ignore"],
    },
  );
  const port = await new Promise((resolve) => server.stdout.once("data", (d) => resolve(String(d).trim())));
  return { server, port };
}

/** Every helper process and island still running. A hook that fails (a `before` that throws)
 * skips its suite's `after`: whatever it started is ended here, once the whole file has run, so
 * that nothing left running keeps the file from ending. (A benchmark that borrows the harness
 * outside the test runner ends its own, and gets no test report.) */
const running = new Set();
if ("NODE_TEST_CONTEXT" in process.env || process.execArgv.includes("--test")) {
  after(async () => {
    for (const r of [...running]) await (r instanceof Island ? r.stop() : r.kill("SIGKILL"));
  });
}

/** child_process's spawn, for a process ended with the file at the latest. */
export function spawn(...args) {
  const child = spawnChild(...args);
  running.add(child);
  child.once("exit", () => running.delete(child));
  return child;
}

/** Waits for an X window whose class name (or, with by "--name", title) matches, and answers its id. */
export function windowAppears(pattern, by = "--classname") {
  return waitFor(() => {
    try {
      return x("xdotool", "search", by, pattern).split("\n")[0] || null;
    } catch {
      return null; // not there yet
    }
  }, `the window ${pattern}`);
}

/** Gives the window the focus through the window manager, once that says it can (xdotool gives
 * up at once when the root window does not list _NET_ACTIVE_WINDOW). */
export async function activate(id) {
  let said = "";
  const supported = () => {
    try {
      said = x("xprop", "-root", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK");
    } catch (e) {
      said = String(e.stderr || e.message);
    }
    return said.includes("_NET_ACTIVE_WINDOW");
  };
  await waitFor(supported, "a window manager that activates windows").catch((e) => {
    throw new Error(`${e.message}; the root window says: ${said.slice(0, 400)}`);
  });
  x("xdotool", "windowactivate", "--sync", id);
}

/** The X window of the island (the 'vorlin' window in the role "island"; tooltips and menus
 * are vorlin windows too). */
export function islandWindow() {
  let ids = [];
  try {
    ids = x("xdotool", "search", "--classname", "^vorlin$").split("\n").filter(Boolean);
  } catch {
    return null; // a window went away during the search: look again
  }
  for (const id of ids) {
    let info;
    try {
      if (!/"island"/.test(x("xprop", "-id", id, "WM_WINDOW_ROLE"))) continue;
      info = x("xwininfo", "-id", id);
    } catch {
      continue;
    }
    if (!/Width: 10\n/.test(info) && /Map State: IsViewable|Map State: IsUnMapped/.test(info)) {
      const g = (k) => Number(info.match(new RegExp(`${k}:\\s+(-?\\d+)`))[1]);
      if (g("Width") > 16)
        return {
          id,
          x: g("Absolute upper-left X"),
          y: g("Absolute upper-left Y"),
          width: g("Width"),
          height: g("Height"),
          mapped: /IsViewable/.test(info),
        };
    }
  }
  return null;
}

/** A page script answering the window size the island's body asks for: [width, height]. */
const ASKED_SIZE = `const s = getComputedStyle(document.getElementById("island"));
  const z = parseFloat(document.getElementById("stage").style.getPropertyValue("--z")) || 1;
  return [Math.ceil((parseFloat(s.getPropertyValue("--w")) + 56) * z),
          Math.ceil((parseFloat(s.getPropertyValue("--h")) + 48) * z)];`;

export class Island {
  /** The island in a Wayland session on the compositor at `socket`, with no X display. */
  static onWayland(socket, home = newHome()) {
    return Island.start({ WAYLAND_DISPLAY: socket, XDG_SESSION_TYPE: "wayland", DISPLAY: "" }, home);
  }

  /**
   * `home` reuses an earlier island's folders, as a restart of the same user's app.
   * `VORLIN_TEST_FILES` in `extraEnv` limits the files the island may hold open.
   */
  static async start(extraEnv = {}, home = gnomeHome(extraEnv)) {
    const env = {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_RUNTIME_DIR: join(home, "run"),
      ...extraEnv,
    };
    // null in `extraEnv` takes a variable of the test desktop away.
    for (const [k, v] of Object.entries(extraEnv)) if (v === null) delete env[k];
    mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700, recursive: true });
    // The pointer away from where the island will be, wherever the test before left it (over
    // the island, it would hold the panel open).
    if (env.DISPLAY) x("xdotool", "mousemove", "960", "900");
    rmSync(join(home, "exit-code"), { force: true });
    rmSync(join(home, "pid"), { force: true });
    // The driver starts the app; a wrapper keeps its exit code for the test to read.
    const wrapper = join(home, "vorlin-wrapper");
    // It also tells the island's own pid, so that no other vorlin process (a guard, a parallel
    // test's) is ever taken for it.
    writeFileSync(
      wrapper,
      `#!/bin/sh\n${env.VORLIN_TEST_FILES ? `ulimit -n ${env.VORLIN_TEST_FILES}\n` : ""}"${EXE}" "$@" 2>>"${home}/stderr.log" &\necho $! > "${home}/pid"\nwait $!\necho $? > "${home}/exit-code"\n`,
      { mode: 0o755 },
    );
    const { port, driver } = await startDriver(env);
    const island = new Island(home, env, port, driver);
    running.add(island);
    const session = await island.request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": {
            binary: wrapper,
            args: ["--automation"],
          },
        },
      },
    });
    island.sid = session.sessionId;
    await waitFor(() => island.script("return document.documentElement.classList.contains('ready')"), "ready");
    island.pid = Number(readFileSync(join(home, "pid"), "utf8").trim());
    return island;
  }

  constructor(home, env, port, driver) {
    Object.assign(this, {
      home,
      env,
      port,
      driver,
      base: `http://127.0.0.1:${port}`,
    });
  }

  async request(method, path, body) {
    const r = await fetch(this.base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await r.json();
    if (!r.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  script(source, ...args) {
    return this.request("POST", `/session/${this.sid}/execute/sync`, {
      script: source,
      args,
    });
  }

  /** Calls a command from the page: {ok, value} or {ok: false, error}. */
  call(cmd, args = {}) {
    return this.request("POST", `/session/${this.sid}/execute/async`, {
      script: `const [cmd, args, done] = arguments;
        window.webkit.messageHandlers.ipc.postMessage({cmd, args})
          .then(v => done({ok: true, value: v === undefined ? null : v}), e => done({ok: false, error: e.message}));`,
      args: [cmd, args],
    });
  }

  /** Records every event the page receives from now on. */
  recordEvents() {
    return this.script(`if (!window.__seen) { window.__seen = [];
      const emit = window.__vorlin.emit; window.__vorlin.emit = (n, p) => { window.__seen.push([n, p]); emit(n, p); }; }`);
  }
  events() {
    return this.script("return window.__seen");
  }

  async screenshot(name) {
    const b64 = await this.request("GET", `/session/${this.sid}/screenshot`);
    mkdirSync(dirname(join(ARTIFACTS, name)), { recursive: true });
    writeFileSync(join(ARTIFACTS, name), Buffer.from(b64, "base64"));
  }

  xwindow() {
    return islandWindow();
  }

  /** The island's view ("idle", "compact", "expanded"…). */
  view() {
    return this.script("return document.getElementById('island').dataset.view");
  }

  /** Waits until the island's body has reached the size it is heading for (its animation ended). */
  settled() {
    return waitFor(
      () =>
        this.script(`const body = document.getElementById("island"), want = getComputedStyle(body);
          const got = body.getBoundingClientRect();
          const z = parseFloat(document.getElementById("stage").style.getPropertyValue("--z")) || 1;
          const near = (a, b) => Math.abs(a - b * z) <= 0.5;
          return near(got.width, parseFloat(want.getPropertyValue("--w"))) &&
            near(got.height, parseFloat(want.getPropertyValue("--h")));`),
      "the island at rest",
    );
  }

  /** Clicks the element with `device` (a pointer of the harness's, which takes "move X Y" and
   * "click") when the island is a layer surface at the top centre of an output `outputWidth`
   * wide, and waits for the element to have the focus. It is measured once the island's body and
   * its surface have the size they head for (the surface is centred again as it changes size);
   * a click that still missed (the compositor placed the new size after the measure) is made
   * again. */
  async clickOnLayer(device, selector, outputWidth = 1920) {
    const focused = () =>
      this.script("return document.activeElement === document.querySelector(arguments[0])", selector);
    for (let attempt = 1; ; attempt++) {
      await this.settled();
      const [x, y] = await waitFor(
        () =>
          this.script(
            `const [width, height] = (() => { ${ASKED_SIZE} })();
             const atRest = innerWidth === width && innerHeight === height;
             const r = document.querySelector(arguments[0])?.getBoundingClientRect();
             return atRest && r?.width ? [(arguments[1] - innerWidth) / 2 + r.x + r.width / 2, r.y + r.height / 2] : null;`,
            selector,
            outputWidth,
          ),
        `${selector} on a surface at rest`,
      );
      await device.do(`move ${Math.round(x)} ${Math.round(y)}`, "click");
      const hit = await waitFor(focused, `${selector} focused`, 2_000).catch((e) => {
        if (attempt === 3) throw e;
      });
      if (hit) return;
    }
  }

  /** Opens the panel with a click, as a user would, then Settings at `section`. */
  async openSettings(section) {
    await this.clickOn("#island");
    await waitFor(async () => (await this.view()) === "expanded", "the panel");
    await waitFor(() => this.xwindow()?.height > 200, "the window grown for the panel");
    await this.clickOn(".tab.gear");
    await this.clickOn(`[data-section="${section}"]`);
    await waitFor(
      () => this.script("return document.querySelector('.set-sec.on')?.dataset.sec === arguments[0]", section),
      `Settings › ${section}`,
    );
  }

  /** Clicks the element's centre with the real pointer, as a user would (the window takes the
   * focus), once the island is at rest; an element below the fold of a scrolling page is
   * scrolled to first. A tab is hovered first and clicked once the hover has done its work: a
   * hovered tab shows its label, and the tabs after it move (the hover that opens the idle pill
   * must not come before its click, so this is for tabs alone). */
  async clickOn(selector) {
    const measure = async () => {
      await this.settled();
      const w = await this.windowAtRest();
      const r = await this.script(
        `const e = document.querySelector(arguments[0]); if (!e) return null;
         e.scrollIntoView({ block: "nearest", behavior: "instant" });
         const r = e.getBoundingClientRect();
         return r.width ? [r.x + r.width / 2, r.y + r.height / 2, e.matches(":hover"), !!e.closest(".tab")] : null;`,
        selector,
      );
      // Measured in the window it is clicked in: one that moved meanwhile is measured again.
      const now = this.xwindow();
      return r && now && ["x", "y", "width", "height"].every((k) => now[k] === w[k]) ? [w, r] : null;
    };
    const at = ([w, r]) => [String(Math.round(w.x + r[0])), String(Math.round(w.y + r[1]))];
    let last = null;
    const [w, r] = await waitFor(async () => {
      const m = await measure();
      if (!m) return null;
      const [px, py] = at(m);
      if (!m[1][3]) return m;
      const still = last && last[0] === px && last[1] === py && m[1][2];
      last = [px, py];
      if (still) return m;
      x("xdotool", "mousemove", px, py);
      return null;
    }, selector);
    x("xdotool", "mousemove", ...at([w, r]), "click", "1");
  }

  /** The X window once it has the size the island's body asks for: a window that still has to
   * shrink (700 ms after a bigger view) would move what is measured in it before the click. */
  windowAtRest() {
    return waitFor(async () => {
      const [width, height] = await this.script(ASKED_SIZE);
      const w = this.xwindow();
      return w && w.width === width && w.height === height ? w : null;
    }, "the window at the island's size");
  }

  /** What the island wrote to standard error so far. */
  stderr() {
    const file = join(this.home, "stderr.log");
    return existsSync(file) ? readFileSync(file, "utf8") : "";
  }

  alive() {
    try {
      process.kill(this.pid, 0);
      return true;
    } catch {
      return false;
    }
  }

  /** Waits for the app to end and answers its exit code. */
  async exitCode(ms = 10_000) {
    const file = join(this.home, "exit-code");
    return Number(
      await waitFor(
        () => (existsSync(file) ? readFileSync(file, "utf8").trim() || null : null),
        "the island to end",
        ms,
      ),
    );
  }

  /** Ends the session and waits for the island (and its wrapper) to end, so that nothing still
   * writes into its home when that is removed. */
  async stop() {
    running.delete(this);
    await this.request("DELETE", `/session/${this.sid}`).catch(() => {});
    this.driver.kill();
    const ended = () =>
      this.exitCode(5000).then(
        () => true,
        () => false,
      );
    if (!(await ended()) && this.alive()) {
      process.kill(this.pid, "SIGKILL");
      await ended();
    }
  }
}

/** Headless sway (a wlroots compositor with layer-shell) on an output of 1920x1080 pixels at
 * `scale` (`outputs` of them side by side) with a plain blue background. sway refuses to run as root: as root it runs as nobody, in a
 * runtime folder of its own, and its socket is passed to clients by its full path. */
export async function startSway({ scale = 1, outputs = 1 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "vorlin-sway-"));
  // As root it runs as nobody; anyone else runs it as themselves.
  const root = process.getuid() === 0;
  if (root) execFileSync("chown", ["65534:65534", dir]);
  execFileSync("chmod", ["700", dir]);
  const config = join(dir, "config");
  writeFileSync(config, `output * bg #2050c0 solid_color\noutput * resolution 1920x1080 scale ${scale}\n`, {
    mode: 0o644,
  });
  const command = root ? ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sway"] : ["sway"];
  const sway = spawn(command[0], [...command.slice(1), "-c", config], {
    env: {
      PATH: "/usr/bin:/bin",
      HOME: dir,
      XDG_RUNTIME_DIR: dir,
      WLR_BACKENDS: "headless",
      WLR_LIBINPUT_NO_DEVICES: "1",
      WLR_RENDERER: "pixman",
    },
    stdio: "ignore",
  });
  const socket = join(dir, "wayland-1");
  await waitFor(() => existsSync(socket), "sway");
  const ipc = await waitFor(() => readdirSync(dir).find((f) => f.startsWith("sway-ipc.")), "sway's IPC");
  const msg = (...command) => execFileSync("swaymsg", ["-s", join(dir, ipc), ...command], { encoding: "utf8" });
  // More outputs: the headless backend adds one on request, to the right of the others.
  for (let i = 1; i < outputs; i++) msg("create_output");
  await waitFor(() => (msg("-t", "get_outputs", "-r").match(/"name"/g) ?? []).length >= outputs, "the outputs");
  return {
    socket,
    /** A command for sway ("fullscreen enable"), for the window that has the focus. */
    swaymsg: msg,
    /** The screen as [width, height, pixels (RGB)], taken with grim. */
    screenshot() {
      const ppm = execFileSync("grim", ["-t", "ppm", "-"], {
        env: { ...process.env, WAYLAND_DISPLAY: socket },
        maxBuffer: 64 << 20,
      });
      // P6\n<w> <h>\n<max>\n then the pixels.
      let at = 0;
      const fields = [];
      while (fields.length < 4) {
        const end = ppm.indexOf(0x0a, at);
        fields.push(...ppm.subarray(at, end).toString().split(" ").filter(Boolean));
        at = end + 1;
      }
      return [Number(fields[1]), Number(fields[2]), ppm.subarray(at)];
    },
    async stop() {
      sway.kill();
      await new Promise((r) => (sway.exitCode !== null ? r() : sway.once("exit", r)));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** The user's window: a GTK text field titled "Editor" that reports what it holds, opened with
 * `env` (GDK_BACKEND and the display to use). `typed()` is its text so far, line per change. */
export function userWindow(env) {
  const app = spawn(
    "/usr/bin/python3",
    [
      "-u",
      "-c",
      "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk; " +
        "w = Gtk.Window(title='Editor'); e = Gtk.Entry(); w.add(e); " +
        "e.connect('changed', lambda e: print(e.get_text())); w.show_all(); w.present(); Gtk.main()",
    ],
    { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "ignore"] },
  );
  let typed = "";
  app.stdout.on("data", (d) => (typed += d));
  return { typed: () => typed, kill: () => app.kill() };
}

/** The island as a screen reader's library reads it (libatspi, tests/e2e/atspi.py, in the
 * environment of `accessibilityBus`): "tree" its controls, "live" its live regions. */
export function accessible(env, what = "tree") {
  return JSON.parse(
    execFileSync("/usr/bin/python3", [join(SOURCE, "tests/e2e/atspi.py"), what], { env, encoding: "utf8" }),
  );
}

/** at-spi2-core's accessibility bus on the test desktop's session bus, as a desktop starts it.
 * `env` is for what reads it; an island started with `A11Y_ENV` finds it (the test desktop
 * switches the bridge off for every other suite, and points WebKit's at the session bus). */
export async function accessibilityBus() {
  const launcher = spawn("/usr/libexec/at-spi-bus-launcher", ["--launch-immediately"], { stdio: "ignore" });
  const address = () =>
    x("gdbus", "call", "--session", "-d", "org.a11y.Bus", "-o", "/org/a11y/bus", "-m", "org.a11y.Bus.GetAddress");
  await waitFor(() => {
    try {
      return /'[^']+'/.test(address());
    } catch {
      return false; // not up yet
    }
  }, "the accessibility bus");
  const env = { ...process.env };
  delete env.NO_AT_BRIDGE;
  delete env.WEBKIT_A11Y_BUS_ADDRESS;
  return { env, stop: () => launcher.kill() };
}
export const A11Y_ENV = { NO_AT_BRIDGE: null, WEBKIT_A11Y_BUS_ADDRESS: null };

/** What a screen reader hears of the island, as Orca listens (atspi.py events): `heard` fills with
 * { event, live, text, at } (`at` the arrival, performance.now()). Start it once the tree has been
 * read: WebKit builds its tree on the first reading and hands it to a listener registered after
 * that. It answers once it has heard a probe text of its own, which the first time may be missed. */
export async function screenReader(island, env) {
  const listener = spawn("/usr/bin/python3", [join(SOURCE, "tests/e2e/atspi.py"), "events"], {
    env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  const heard = [];
  let rest = "";
  listener.stdout.on("data", (d) => {
    const at = performance.now();
    const lines = (rest + d).split("\n");
    rest = lines.pop();
    for (const line of lines) if (line.startsWith("{")) heard.push({ ...JSON.parse(line), at });
  });
  let n = 0;
  await waitFor(async () => {
    await island.script(
      `const p = document.createElement("p"); p.textContent = arguments[0]; document.getElementById("say-polite").replaceChildren(p)`,
      `probe ${++n}`,
    );
    return heard.some((h) => h.text.startsWith("probe"));
  }, "the listener hearing the island");
  return { heard, stop: () => listener.kill() };
}

/** A test input device that takes one command per line and answers each with "ok" (wl_pointer,
 * kwin_input): `await device.do("move 960 20", "click")`, and `device.end()`. */
export function inputDevice(program, args, env) {
  const child = spawn(join(BUILD, "tests", "cpp", program), args, { env, stdio: ["pipe", "pipe", "inherit"] });
  let answers = 0;
  let asked = 0;
  child.stdout.on("data", (d) => (answers += String(d).split("ok").length - 1));
  return {
    async do(...lines) {
      for (const line of lines) {
        child.stdin.write(line + "\n");
        const want = ++asked;
        await waitFor(() => answers >= want || child.exitCode !== null, `${program}: ${line}`);
        if (answers < want) throw new Error(`${program} ended on "${line}"`);
      }
    },
    end: () => child.stdin.end(),
  };
}

/** Headless KWin (KDE's compositor: layer-shell, and KDE's window management list instead of
 * wlroots' foreign-toplevel one) on a virtual 1920x1080 output, on the session bus of the run.
 * KWin offers that list only to a program whose desktop entry asks for it and names its
 * executable by its full path: the package's entry, for `exe`, is put in place and KDE's service
 * cache built before KWin starts. KWin
 * runs from a copy: the installed executable carries file capabilities, which a container may
 * refuse to execute. */
export async function startKwin(exe) {
  const dir = mkdtempSync(join(tmpdir(), "vorlin-kwin-"));
  const env = {
    ...process.env,
    HOME: dir,
    XDG_RUNTIME_DIR: dir,
    XDG_DATA_HOME: join(dir, "data"),
    XDG_CONFIG_HOME: join(dir, "config"),
    XDG_CACHE_HOME: join(dir, "cache"),
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  mkdirSync(join(dir, "data", "applications"), { recursive: true });
  // The package's own entry, naming `exe` where the installed one names /usr/bin/vorlin.
  const entry = readFileSync(join(SOURCE, "packaging", "app.vorlin.desktop.in"), "utf8");
  writeFileSync(join(dir, "data", "applications", "app.vorlin.desktop"), entry.replaceAll("@bindir@/vorlin", exe));
  // The tests' mouse and keyboard (KWin has none of its own) ask for KDE's fake input likewise.
  writeFileSync(
    join(dir, "data", "applications", "kwin_input.desktop"),
    "[Desktop Entry]\nType=Application\nName=Test input\nNoDisplay=true\n" +
      `Exec=${join(BUILD, "tests", "cpp", "kwin_input")}\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n`,
  );
  // Frameworks 6 lists only the applications of a menu (a Plasma session has plasma's): one that
  // takes them all, as the machine has none.
  mkdirSync(join(dir, "config", "menus"), { recursive: true });
  writeFileSync(
    join(dir, "config", "menus", "applications.menu"),
    '<!DOCTYPE Menu PUBLIC "-//freedesktop//DTD Menu 1.0//EN" "http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd">\n' +
      "<Menu><Name>Applications</Name><DefaultAppDirs/><Include><All/></Include></Menu>\n",
  );
  // KWin 6 reads KDE's service cache of Frameworks 6, KWin 5 that of Frameworks 5.
  const sycoca = existsSync("/usr/bin/kbuildsycoca6") ? "kbuildsycoca6" : "kbuildsycoca5";
  execFileSync(sycoca, ["--noincremental"], {
    env: { ...env, QT_QPA_PLATFORM: "offscreen" },
    stdio: "ignore",
  });
  execFileSync("cp", ["/usr/bin/kwin_wayland", join(dir, "kwin_wayland")]);
  const args = ["--virtual", "--width", "1920", "--height", "1080", "--socket", "wayland-kwin"];
  const kwin = spawn(join(dir, "kwin_wayland"), args, { env, stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  kwin.stderr.on("data", (d) => (log += d));
  const socket = join(dir, "wayland-kwin");
  await waitFor(() => existsSync(socket), "KWin");
  const kwinCall = (path, method, ...args) =>
    execFileSync(
      "gdbus",
      ["call", "--session", "--dest", "org.kde.KWin", "--object-path", path, "--method", method, ...args],
      {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "pipe"],
      },
    );
  await waitFor(() => {
    try {
      return kwinCall("/Scripting", "org.freedesktop.DBus.Peer.Ping") !== undefined;
    } catch {
      return false;
    }
  }, "KWin's scripting");
  let scripts = 0;
  return {
    socket,
    /** A mouse and keyboard on KWin's 1920 × 1080 screen ("move X Y", "click", "type letters"). */
    input: () => inputDevice("kwin_input", [], { ...process.env, WAYLAND_DISPLAY: socket }),
    /** KWin's windows as its scripting sees them: [{name, x, y, width, height}]. */
    async windows() {
      const tag = `vorlin-${++scripts}`;
      const file = join(dir, `${tag}.js`);
      writeFileSync(
        file,
        `(workspace.windowList ? workspace.windowList() : workspace.clientList()).forEach(function (c) { var g = c.frameGeometry;
           print("${tag} " + JSON.stringify({name: c.resourceClass, x: g.x, y: g.y, width: g.width, height: g.height})); });`,
      );
      const id = kwinCall("/Scripting", "org.kde.kwin.Scripting.loadScript", file, tag).match(/\d+/)[0];
      // The script's object: /Scripting/Script<id> on KWin 6, /<id> on KWin 5.
      try {
        kwinCall(`/Scripting/Script${id}`, "org.kde.kwin.Script.run");
      } catch {
        kwinCall(`/${id}`, "org.kde.kwin.Script.run");
      }
      await waitFor(() => log.includes(`js: ${tag} `) || log.includes(`${tag} {`), "KWin's answer").catch(() => {});
      kwinCall("/Scripting", "org.kde.kwin.Scripting.unloadScript", tag);
      return [...log.matchAll(new RegExp(`${tag} (\\{.*\\})`, "g"))].map((m) => JSON.parse(m[1]));
    },
    async stop() {
      kwin.kill();
      await new Promise((r) => (kwin.exitCode !== null ? r() : kwin.once("exit", r)));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Headless mutter (GNOME's compositor: no layer-shell, so the island runs through its XWayland)
 * on virtual 1920x1080 monitors side by side, on the session bus of the run. Answers the environment a
 * client of that GNOME session has (its Wayland socket, X display and X authority). */
export async function startMutter({ monitors = 1, scale = 1 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "vorlin-mutter-"));
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: join(dir, "config") };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  if (!Number.isInteger(scale)) {
    // Fractional scales are an experimental setting of mutter 43, set in its own settings store.
    mkdirSync(join(dir, "config", "glib-2.0", "settings"), { recursive: true });
    writeFileSync(
      join(dir, "config", "glib-2.0", "settings", "keyfile"),
      "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n",
    );
    env.GSETTINGS_BACKEND = "keyfile";
  }
  const args = ["--headless", "--wayland", "--wayland-display", "wayland-mutter"];
  for (let i = 0; i < monitors; i++) args.push("--virtual-monitor", "1920x1080");
  const mutter = spawn("mutter", args, { env, stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  mutter.stdout.on("data", (d) => (log += d));
  mutter.stderr.on("data", (d) => (log += d));
  const display = await waitFor(() => log.match(/Using public X11 display (:\d+)/)?.[1], "mutter's X display");
  const auth = await waitFor(
    () => readdirSync(dir).find((f) => f.startsWith(".mutter-Xwaylandauth")),
    "its X authority",
  );
  if (scale !== 1) {
    // GNOME's display settings do the same through mutter's D-Bus interface (for this session).
    const call = (method, ...args) =>
      execFileSync(
        "gdbus",
        [
          "call",
          "--session",
          "--dest",
          "org.gnome.Mutter.DisplayConfig",
          "--object-path",
          "/org/gnome/Mutter/DisplayConfig",
          "--method",
          `org.gnome.Mutter.DisplayConfig.${method}`,
          ...args,
        ],
        { encoding: "utf8" },
      );
    // Its display settings take their bus name a moment after its X display is up.
    const state = await waitFor(() => {
      try {
        return call("GetCurrentState");
      } catch {
        return null;
      }
    }, "mutter's display settings on the bus");
    const serial = state.match(/^\(uint32 (\d+)/)[1];
    // The scale as mutter offers it for the mode (a fractional one is rounded to whole pixels).
    const offered = state.match(/'1920x1080@60\.000', 1920, 1080, [\d.]+, [\d.]+, \[([\d., ]+)\]/)[1];
    const nearest = offered
      .split(",")
      .map(Number)
      .reduce((a, b) => (Math.abs(b - scale) < Math.abs(a - scale) ? b : a));
    const exact = Number.isInteger(nearest) ? nearest.toFixed(1) : String(nearest); // as GVariant writes it
    const monitor = "[('Meta-0', '1920x1080@60.000', @a{sv} {})]";
    call("ApplyMonitorsConfig", serial, "1", `[(0, 0, ${exact}, 0, true, ${monitor})]`, "@a{sv} {}");
    if (!call("GetCurrentState").includes(`[(0, 0, ${exact},`)) throw new Error(`mutter kept its scale`);
  }
  return {
    env: {
      WAYLAND_DISPLAY: join(dir, "wayland-mutter"),
      DISPLAY: display,
      XAUTHORITY: join(dir, auth),
      XDG_SESSION_TYPE: "wayland",
      XDG_CURRENT_DESKTOP: "GNOME",
    },
    log: () => log,
    async stop() {
      mutter.kill();
      await new Promise((r) => (mutter.exitCode !== null ? r() : mutter.once("exit", r)));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
