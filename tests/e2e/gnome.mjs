// A real GNOME Shell session for the tests: headless, on a virtual 1920x1080 monitor, with its
// own session bus and a private system bus (the shell will not start without one), XWayland,
// and GNOME's keyboard shortcuts daemon. The mouse moves on the compositor's own path (a Clutter
// virtual device made inside the shell: xdotool would move only XWayland's pointer, whose
// picking is not the shell's), keys come through mutter's RemoteDesktop.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { SOURCE, spawn, waitFor } from "./harness.mjs";

export const HAS_GNOME_SHELL = existsSync("/usr/bin/gnome-shell");

/** GNOME Shell's major version, from `gnome-shell --version` ("GNOME Shell 43.9"). */
function shellMajor() {
  return Number(execFileSync("gnome-shell", ["--version"], { encoding: "utf8" }).match(/(\d+)\./)[1]);
}

/** The test-only extension that lets Eval and Screenshot answer (GNOME has no other switch for
 * it before 45's --unsafe-mode flag, which Debian's builds do not take either). 45 and later load
 * extensions as ES modules. */
function writeUnsafeModeExtension(dataHome, major) {
  const uuid = "unsafe-mode@tests.vorlin.app";
  const dir = join(dataHome, "gnome-shell", "extensions", uuid);
  mkdirSync(dir, { recursive: true });
  writeFileSync(
    join(dir, "metadata.json"),
    JSON.stringify({
      uuid,
      name: "Unsafe mode for tests",
      description: "tests only",
      "shell-version": [String(major)],
    }),
  );
  writeFileSync(
    join(dir, "extension.js"),
    major >= 45
      ? "import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';\n" +
          "export default class UnsafeMode extends Extension {\n" +
          "  enable() { global.context.unsafe_mode = true; }\n  disable() {}\n}\n"
      : "function init() {\n  return { enable() { global.context.unsafe_mode = true; }, disable() {} };\n}\n",
  );
  return uuid;
}

export async function startGnomeShell() {
  const dir = mkdtempSync(join(tmpdir(), "vorlin-gnome-"));
  const major = shellMajor();
  const env = {
    ...process.env,
    HOME: dir,
    XDG_RUNTIME_DIR: join(dir, "run"),
    XDG_CONFIG_HOME: join(dir, "config"),
    XDG_DATA_HOME: join(dir, "data"),
    XDG_CACHE_HOME: join(dir, "cache"),
    XDG_CURRENT_DESKTOP: "GNOME",
    XDG_SESSION_TYPE: "wayland",
    XDG_SESSION_DESKTOP: "gnome",
  };
  for (const k of ["DISPLAY", "WAYLAND_DISPLAY", "GSETTINGS_BACKEND", "DBUS_SESSION_BUS_ADDRESS"]) delete env[k];
  mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700, recursive: true });
  const children = [];
  let log = "";
  const started = (cmd, args, stdio = ["ignore", "pipe", "pipe"]) => {
    const child = spawn(cmd, args, { env, stdio });
    child.stdout?.on("data", (d) => (log += d));
    child.stderr?.on("data", (d) => (log += d));
    children.push(child);
    return child;
  };
  const firstLine = (child) =>
    new Promise((resolve) => child.stdout.once("data", (d) => resolve(String(d).trim().split("\n")[0])));

  // The buses: the session's as GNOME's own, the system's open to all (the shell asks logind,
  // accounts and the network there, and carries on without them).
  const sessionBus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  children.push(sessionBus);
  env.DBUS_SESSION_BUS_ADDRESS = await firstLine(sessionBus);
  const systemConf = join(dir, "system.conf");
  writeFileSync(
    systemConf,
    '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n' +
      ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n' +
      `<busconfig><type>system</type><listen>unix:path=${join(dir, "system_bus_socket")}</listen>\n` +
      '<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>' +
      '<allow receive_type="*"/></policy></busconfig>\n',
  );
  const systemBus = spawn("dbus-daemon", [`--config-file=${systemConf}`, "--nofork", "--print-address=1"], {
    env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  children.push(systemBus);
  env.DBUS_SYSTEM_BUS_ADDRESS = await firstLine(systemBus);

  const uuid = writeUnsafeModeExtension(env.XDG_DATA_HOME, major);
  const gsettings = (...args) => execFileSync("gsettings", args, { env, stdio: "ignore" });
  gsettings("set", "org.gnome.shell", "enabled-extensions", `['${uuid}']`);
  gsettings("set", "org.gnome.shell", "welcome-dialog-last-shown-version", "'999'");
  started("gnome-shell", [
    "--headless",
    "--wayland",
    "--wayland-display",
    "wayland-gnome",
    "--virtual-monitor",
    "1920x1080",
    "--sm-disable",
  ]);
  const display = await waitFor(
    () => log.match(/Using public X11 display (:\d+)/)?.[1],
    "GNOME Shell's X display",
    30_000,
  );
  const auth = await waitFor(
    () => readdirSync(env.XDG_RUNTIME_DIR).find((f) => f.startsWith(".mutter-Xwaylandauth")),
    "its X authority",
  );

  const gdbus = (dest, path, method, ...args) =>
    execFileSync("gdbus", ["call", "--session", "--dest", dest, "--object-path", path, "--method", method, ...args], {
      env,
      encoding: "utf8",
      stdio: ["ignore", "pipe", "pipe"],
    });
  /** Runs `js` inside the shell and answers its value (JSON-decoded). */
  const evaluate = (js) => {
    const out = gdbus("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Eval", js);
    const m = out.match(/^\((true|false), '(.*)'\)\s*$/s);
    if (!m || m[1] !== "true") throw new Error(`GNOME Shell's Eval: ${out.trim()}`);
    const text = m[2].replace(/\\'/g, "'").replace(/\\\\/g, "\\");
    return text === "" ? undefined : JSON.parse(text);
  };
  await waitFor(
    () => {
      try {
        return evaluate("global.context.unsafe_mode") === true;
      } catch {
        return false;
      }
    },
    "GNOME Shell's Eval",
    30_000,
  );
  // As after a login: no overview (the shell shows it once its start is over), and no banner
  // over the top centre (a session of root gets one that says so).
  await waitFor(
    () =>
      evaluate(
        "Main.overview.hide(); Main.messageTray.getSources().forEach((s) => s.destroy()); " +
          "!Main.layoutManager._startingUp && !Main.overview.visible && !Main.overview.animationInProgress" +
          " && !Main.messageTray._notification && !Main.messageTray._banner",
      ),
    "the desktop after the login",
  );
  // GNOME's custom keyboard shortcuts are run by its media keys daemon, a client of the session.
  Object.assign(env, {
    WAYLAND_DISPLAY: join(env.XDG_RUNTIME_DIR, "wayland-gnome"),
    DISPLAY: display,
    XAUTHORITY: join(env.XDG_RUNTIME_DIR, auth),
  });
  started("/usr/libexec/gsd-media-keys", []);

  const pointer =
    "const {Clutter, GLib} = imports.gi; global._vorlinPointer ??= Clutter.get_default_backend()" +
    ".get_default_seat().create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE); " +
    "const p = global._vorlinPointer; const t = GLib.get_monotonic_time();";
  let at = { x: 960, y: 900 };
  let keys = null;
  const shell = {
    env: {
      WAYLAND_DISPLAY: join(env.XDG_RUNTIME_DIR, "wayland-gnome"),
      DISPLAY: display,
      XAUTHORITY: join(env.XDG_RUNTIME_DIR, auth),
      XDG_SESSION_TYPE: "wayland",
      XDG_CURRENT_DESKTOP: "GNOME",
      DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS,
    },
    /** GNOME's own settings folder: the island shares it to reach GNOME's settings (dconf). */
    configHome: env.XDG_CONFIG_HOME,
    major,
    log: () => log,
    evaluate,
    /** The pointer to x, y at once, as a jump. */
    jump(x, y) {
      evaluate(`${pointer} p.notify_absolute_motion(t, ${x}, ${y}); true`);
      at = { x, y };
    },
    /** The pointer to x, y as a hand moves a mouse: 10 px every 8 ms, or in `steps`. */
    async glide(x, y, steps = 0) {
      const from = at;
      steps ||= Math.max(1, Math.ceil(Math.hypot(x - from.x, y - from.y) / 10));
      for (let i = 1; i <= steps; i++) {
        shell.jump(Math.round(from.x + ((x - from.x) * i) / steps), Math.round(from.y + ((y - from.y) * i) / steps));
        await sleep(8);
      }
    },
    async click(x, y) {
      await shell.glide(x, y);
      evaluate(`${pointer} p.notify_button(t, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED); true`);
      await sleep(60);
      evaluate(`${pointer} p.notify_button(t, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED); true`);
    },
    /** What the shell gives a click at x, y: the actor's kind and the window it shows, if any. */
    pickAt(x, y) {
      return evaluate(
        `const {Clutter} = imports.gi; let a = global.stage.get_actor_at_pos(Clutter.PickMode.REACTIVE, ${x}, ${y});` +
          " let w = null; for (let b = a; b; b = b.get_parent()) if (b.meta_window) { w = b.meta_window; break; }" +
          " ({actor: a?.constructor.name ?? null, window: w ? w.get_title() : null})",
      );
    },
    /** The shell's windows: [{title, wmClass, x, y, width, height, focused, fullscreen}]. */
    windows() {
      return evaluate(
        "global.get_window_actors().map(a => { const w = a.meta_window; const r = w.get_frame_rect();" +
          " return {title: w.get_title(), wmClass: w.get_wm_class(), x: r.x, y: r.y, width: r.width," +
          " height: r.height, focused: w.has_focus(), fullscreen: w.is_fullscreen()}; })",
      );
    },
    /** Keys pressed and released in order, as keysyms ("press 0xffeb", "release 0x61"). */
    async keys(...lines) {
      if (!keys) {
        keys = spawn("/usr/bin/python3", [join(SOURCE, "tests/e2e/remote_keys.py")], {
          env,
          stdio: ["pipe", "pipe", "inherit"],
        });
        children.push(keys);
        keys.answers = 0;
        keys.stdout.on("data", (d) => (keys.answers += String(d).split("ok").length - 1));
      }
      for (const line of lines) {
        const want = keys.answers + 1;
        keys.stdin.write(line + "\n");
        await waitFor(() => keys.answers >= want || keys.exitCode !== null, `the key ${line}`);
        if (keys.exitCode !== null) throw new Error(`the keyboard ended on "${line}"`);
      }
    },
    /** The compositor's picture of the whole screen, into `file` (PNG). */
    screenshot(file) {
      gdbus(
        "org.gnome.Shell",
        "/org/gnome/Shell/Screenshot",
        "org.gnome.Shell.Screenshot.Screenshot",
        "false",
        "false",
        file,
      );
    },
    async stop() {
      for (const c of children.reverse()) c.kill();
      await Promise.all(children.map((c) => new Promise((r) => (c.exitCode !== null ? r() : c.once("exit", r)))));
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return shell;
}
