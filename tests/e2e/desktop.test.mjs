// The island's place on the desktop: tray menu, desktop colours, ending on signals.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";

import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { EXE, Island, newHome, SOURCE, spawn, startHttpsServer, waitFor, x } from "./harness.mjs";

const gdbus = (...args) => x("gdbus", "call", "--session", ...args);

/** The unique bus names that the process `pid` owns (its workers keep connections of their own). */
function busNamesOf(pid) {
  const own = [];
  const names = gdbus(
    "-d",
    "org.freedesktop.DBus",
    "-o",
    "/org/freedesktop/DBus",
    "-m",
    "org.freedesktop.DBus.ListNames",
  );
  for (const name of names.match(/:\d+\.\d+/g) ?? []) {
    try {
      const out = gdbus(
        "-d",
        "org.freedesktop.DBus",
        "-o",
        "/org/freedesktop/DBus",
        "-m",
        "org.freedesktop.DBus.GetConnectionUnixProcessID",
        name,
      );
      if (Number(out.match(/uint32 (\d+)/)[1]) === pid) own.push(name);
    } catch {}
  }
  return own;
}

describe("the tray menu", () => {
  let island, bus;
  const MENU = "/org/ayatana/NotificationItem/isle/Menu";
  const items = () => {
    const layout = gdbus("-d", bus, "-o", MENU, "-m", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "['label']");
    const found = [...layout.matchAll(/\((\d+), \{'label': <'([^']*)'>\}/g)].filter((m) => m[1] !== "0");
    return Object.fromEntries(found.map((m) => [m[2], m[1]])); // the root item (0) is not an entry
  };
  const click = (label) =>
    gdbus("-d", bus, "-o", MENU, "-m", "com.canonical.dbusmenu.Event", items()[label], "clicked", "<int32 0>", "0");

  before(async () => {
    island = await Island.start();
    const answers = (name) => {
      try {
        gdbus("-d", name, "-o", MENU, "-m", "com.canonical.dbusmenu.GetLayout", "--", "0", "0", "[]");
        return true;
      } catch {
        return false;
      }
    };
    bus = await waitFor(() => busNamesOf(island.pid).find(answers), "the connection that serves the menu");
    await island.recordEvents();
  });
  after(() => island?.stop());

  it("offers Settings, the hide toggle and Quit Vorlin", () => {
    assert.deepEqual(Object.keys(items()), ["Settings", "Hide island", "Quit Vorlin"]);
  });

  it("hides and shows the island, and the toggle follows", async () => {
    click("Hide island");
    await waitFor(() => island.xwindow()?.mapped === false, "hidden");
    assert.ok("Show island" in items());
    // The interface showing it does not override the user's hide.
    await island.call("set_island_visible", { on: true });
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(island.xwindow().mapped, false);
    click("Show island");
    await waitFor(() => island.xwindow()?.mapped === true, "shown");
    assert.ok("Hide island" in items());
  });

  it("Settings shows a hidden island and tells the interface", async () => {
    click("Hide island");
    await waitFor(() => island.xwindow()?.mapped === false, "hidden");
    click("Settings");
    await waitFor(() => island.xwindow()?.mapped === true, "shown");
    assert.ok("Hide island" in items());
    await waitFor(async () => (await island.events()).some(([n]) => n === "open-settings"), "open-settings");
  });

  it("a second start shows the island hidden from here, and ends at once", async () => {
    click("Hide island");
    await waitFor(() => island.xwindow()?.mapped === false, "hidden");
    const second = spawnSync(EXE, [], { env: island.env, encoding: "utf8", timeout: 10_000 });
    assert.deepEqual([second.status, second.stdout + second.stderr], [0, ""]);
    await waitFor(() => island.xwindow()?.mapped === true, "shown by the second start");
    assert.ok("Hide island" in items());
  });

  it("Quit Vorlin ends the app with code 0", async () => {
    try {
      click("Quit Vorlin");
    } catch {
      // the app may be gone before the menu's answer reaches the bus
    }
    assert.equal(await island.exitCode(), 0);
    assert.doesNotMatch(island.stderr(), /(Gtk|Gdk|GLib|GLib-GObject|GLib-GIO)-(CRITICAL|WARNING)/);
  });
});

describe("desktop colours from a portal that starts after the island", () => {
  let island, portal;
  before(async () => {
    island = await Island.start();
    await island.recordEvents();
  });
  after(async () => {
    await island?.stop();
    portal?.kill();
  });

  it("are read when the portal appears, and the page that had none learns them", async () => {
    assert.deepEqual(await island.call("windows_colors"), { ok: true, value: null });
    portal = spawn("/usr/bin/python3", [new URL("../portal/appearance.py", import.meta.url).pathname], {
      stdio: "ignore",
    });
    const colours = { dark: true, accent: "#88cbff", accentBase: "#0078d4" };
    await waitFor(
      async () => (await island.events()).some(([n, p]) => n === "windows-colors" && p?.dark === true),
      "a windows-colors event",
    );
    const seen = (await island.events()).filter(([n]) => n === "windows-colors");
    assert.deepEqual(seen.at(-1)[1], colours);
    assert.deepEqual(await island.call("windows_colors"), { ok: true, value: colours });
  });
});

describe("desktop colours", () => {
  let island, portal;
  const PORTAL = ["-d", "org.freedesktop.portal.Desktop", "-o", "/org/freedesktop/portal/desktop"];
  const setting = (ns, key, value) =>
    gdbus(
      ...PORTAL,
      "-m",
      "org.freedesktop.DBus.Mock.EmitSignal",
      "org.freedesktop.portal.Settings",
      "SettingChanged",
      "ssv",
      `[<"${ns}">, <"${key}">, <<${value}>>]`,
    );

  before(async () => {
    // The real portal needs a whole desktop session behind it; a stand-in with its interface and
    // values is started on the private bus.
    portal = spawn(
      "/usr/bin/python3",
      [
        "-m",
        "dbusmock",
        "--session",
        "org.freedesktop.portal.Desktop",
        "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings",
      ],
      { stdio: "ignore" },
    );
    await waitFor(() => {
      try {
        gdbus(
          ...PORTAL,
          "-m",
          "org.freedesktop.DBus.Mock.AddMethod",
          "org.freedesktop.portal.Settings",
          "ReadOne",
          "ss",
          "v",
          "ret = {'color-scheme': dbus.UInt32(self.scheme if hasattr(self, 'scheme') else 1, variant_level=1), 'accent-color': dbus.Struct((0.0, 120/255, 212/255), signature='ddd', variant_level=1)}[args[1]]",
        );
        gdbus(
          ...PORTAL,
          "-m",
          "org.freedesktop.DBus.Mock.AddMethod",
          "org.freedesktop.portal.Settings",
          "SetScheme",
          "u",
          "",
          "self.scheme = args[0]",
        );
        return true;
      } catch {
        return false;
      }
    }, "the portal stand-in");
    island = await Island.start();
    await island.recordEvents();
  });
  after(async () => {
    await island?.stop();
    portal?.kill();
  });

  it("reads dark mode and the accent, shaded for the background", async () => {
    assert.deepEqual(await island.call("windows_colors"), {
      ok: true,
      value: { dark: true, accent: "#88cbff", accentBase: "#0078d4" },
    });
  });

  it("passes every change notification on with fresh values", async () => {
    gdbus(...PORTAL, "-m", "org.freedesktop.portal.Settings.SetScheme", "2");
    setting("org.freedesktop.appearance", "color-scheme", "uint32 2");
    setting("org.gnome.desktop.interface", "clock-format", "'24h'"); // another namespace: ignored
    setting("org.freedesktop.appearance", "color-scheme", "uint32 2");
    await waitFor(
      async () => (await island.events()).filter(([n]) => n === "windows-colors").length >= 2,
      "two events",
    );
    const seen = (await island.events()).filter(([n]) => n === "windows-colors");
    assert.equal(seen.length, 2);
    assert.deepEqual(seen[0][1], {
      dark: false,
      accent: "#005a9f",
      accentBase: "#0078d4",
    });
  });
});

describe("ending", () => {
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
    it(`ends with code 0 on ${signal}, like Quit`, async () => {
      const island = await Island.start();
      try {
        process.kill(island.pid, signal);
        assert.equal(await island.exitCode(), 0);
      } finally {
        await island.stop();
      }
    });
  }
});

describe("links and calendars", () => {
  it("opens https links with the desktop's default handler and refuses others", async () => {
    const home = newHome();
    mkdirSync(join(home, "data", "applications"), { recursive: true });
    mkdirSync(join(home, "config"), { recursive: true });
    // A browser stand-in that writes down what it was asked to open.
    writeFileSync(
      join(home, "data", "applications", "fake-browser.desktop"),
      `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=sh -c 'printf %s "$1" > ${home}/opened' sh %u\nMimeType=x-scheme-handler/https;\n`,
    );
    writeFileSync(
      join(home, "config", "mimeapps.list"),
      "[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n",
    );
    const island = await Island.start({}, home);
    try {
      const link = "https://meet.example.com/abc def?x=1&y=$(id)";
      assert.deepEqual(await island.call("open_url", { url: link }), {
        ok: true,
        value: null,
      });
      await waitFor(() => existsSync(join(home, "opened")), "the browser stand-in");
      assert.equal(readFileSync(join(home, "opened"), "utf8"), link); // handed over as is, never run by a shell
      for (const url of ["http://zoom.us/j/1", "javascript:alert(1)", 'https://x"y']) {
        assert.deepEqual(await island.call("open_url", { url }), {
          ok: false,
          error: "only https links can be opened",
        });
      }
      assert.deepEqual(
        await island.call("fetch_calendar", {
          url: "http://example.invalid/cal.ics",
        }),
        {
          ok: false,
          error: "use the https:// (or webcal://) link of your calendar",
        },
      );
    } finally {
      await island.stop();
    }
  });

  it("reads a feed of many megabytes off the interface thread, and the island keeps answering", async () => {
    const home = newHome();
    const { server, port } = await startHttpsServer(home);
    const island = await Island.start({ SSL_CERT_FILE: join(home, "ca.pem") }, home);
    try {
      // Counts the workers the page starts, then saves the calendar link as Settings does.
      await island.script(
        `const W = window.Worker; window.__workers = 0;
         window.Worker = function (...a) { window.__workers++; return new W(...a); };
         document.getElementById("cal-inp").value = arguments[0];
         document.querySelector(".cal-save").click();`,
        `https://127.0.0.1:${port}/many`,
      );
      const w = island.xwindow();
      x("xdotool", "mousemove", String(w.x + w.width / 2), String(w.y + 20));
      await waitFor(
        async () => (await island.script("return document.getElementById('island').dataset.view")) === "expanded",
        "the panel open on hover",
      );
      await waitFor(
        async () =>
          /^\d+ upcoming events$/.test(
            await island.script("return document.querySelector('.link-rows .cal-note')?.textContent"),
          ),
        "the meetings counted",
        30_000,
      );
      assert.equal(await island.script("return window.__workers"), 1);
      x("xdotool", "mousemove", "960", "900");
    } finally {
      await island.stop();
      server.kill();
    }
  });
});

// GNOME under Wayland (its shortcuts portal has no global shortcuts before GNOME 48): at the
// first start the island adds its shortcuts to GNOME's own, once, with Undo. GNOME's settings
// are a key file of the island's home here (GNOME reads the same keys through dconf).
describe("GNOME's keyboard shortcuts at the first start", () => {
  const gnome = { XDG_CURRENT_DESKTOP: "GNOME", XDG_SESSION_TYPE: "wayland", WAYLAND_DISPLAY: "wayland-none" };
  const env = (home) => ({
    ...gnome,
    GDK_BACKEND: "x11",
    GSETTINGS_BACKEND: "keyfile",
    XDG_CONFIG_HOME: join(home, "config"),
  });
  const keyfile = (home) => {
    const f = join(home, "config", "glib-2.0", "settings", "keyfile");
    return existsSync(f) ? readFileSync(f, "utf8") : "";
  };
  const notice = (island) =>
    island.script(`return document.getElementById('island').dataset.view === 'notice'
      ? document.querySelector('.n-title').textContent + ' / ' + document.querySelector('.n-sub').textContent : ''`);

  it("adds them where GNOME has the keys free, says so with Undo, and never again", async () => {
    const home = newHome();
    let island = await Island.start(env(home), home);
    try {
      assert.equal(
        await waitFor(() => notice(island), "the notice"),
        "Mute in every app / Super+Shift+A is now a GNOME shortcut",
      );
      assert.match(keyfile(home), /binding='<Shift><Super>a'/);
      assert.match(keyfile(home), /binding='<Control><Alt>p'/);
      await island.settled();
      await island.screenshot("gnome/first-start-notice.png");
      await island.clickOn(".n-act");
      await waitFor(() => !/binding=/.test(keyfile(home)), "removed from GNOME's shortcuts");
      await island.stop();
      const saved = JSON.parse(readFileSync(join(home, "data", "app.vorlin.desktop", "settings.json"), "utf8"));
      assert.equal(saved.gnomeShortcutsOffered, true);
      // The second start offers nothing: the user said no.
      island = await Island.start(env(home), home);
      await waitFor(async () => (await island.call("mic_status")).value.hotkey !== "", "the shortcuts registered");
      await waitFor(async () => (await island.call("desktop_shortcuts_status")).ok, "GNOME's shortcuts read");
      assert.equal(await notice(island), "");
      assert.doesNotMatch(keyfile(home), /binding=/);
    } finally {
      await island?.stop();
    }
  });
});
