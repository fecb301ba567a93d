// The real island reading meetings from the desktop's calendars (a real Evolution Data Server,
// started by D-Bus activation) and from two links on a local HTTPS server, in one list.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { Island, newHome, ownSessionBus, SOURCE, startHttpsServer, waitFor, x } from "./harness.mjs";

const MIN = 60_000;

function stamp(ms) {
  return new Date(ms).toISOString().replace(/[-:]/g, "").replace(/\.\d+/, "");
}

function feed(events) {
  const lines = ["BEGIN:VCALENDAR", "VERSION:2.0"];
  for (const e of events) {
    lines.push("BEGIN:VEVENT", `UID:${e.uid}`, `DTSTART:${stamp(e.start)}`, `DTEND:${stamp(e.start + 30 * MIN)}`);
    lines.push(`SUMMARY:${e.title}`);
    if (e.description) lines.push(`DESCRIPTION:${e.description}`);
    lines.push("END:VEVENT");
  }
  return lines.concat("END:VCALENDAR", "").join("\r\n");
}

describe("meetings from every calendar", () => {
  it("shows the Personal calendar and two links as one list, a meeting two of them hold once, and follows changes made on the desktop", async () => {
    const home = newHome();
    const { bus, env } = await ownSessionBus(home);
    // Writes to the Personal calendar as GNOME Calendar would.
    const desktop = (...args) =>
      execFileSync("/usr/bin/python3", [join(SOURCE, "tests/e2e/eds.py"), ...args], { env, stdio: "pipe" });
    const { server, port } = await startHttpsServer(home);
    const at = Math.floor(Date.now() / MIN) * MIN + 3 * 60 * MIN;
    const zoom = "https://us02web.zoom.us/j/5551234";
    desktop("put", "review", "Design review", String(at), "30", `Join: ${zoom}`);
    mkdirSync(join(home, "feeds"));
    // The same invitation, kept by a feed under an id of its own.
    writeFileSync(
      join(home, "feeds", "a"),
      feed([
        { uid: "copy-of-review", title: "Design review", start: at, description: `Zoom: ${zoom}` },
        { uid: "a-2", title: "Only in A", start: at + 120 * MIN },
      ]),
    );
    writeFileSync(join(home, "feeds", "b"), feed([{ uid: "b-1", title: "Standup", start: at + 60 * MIN }]));
    const data = join(home, "data", "app.vorlin.desktop");
    mkdirSync(data, { recursive: true });
    writeFileSync(
      join(data, "settings.json"),
      JSON.stringify({
        calendarLinks: [
          { name: "Team A", url: `https://127.0.0.1:${port}/feeds/a` },
          { name: "Team B", url: `https://127.0.0.1:${port}/feeds/b` },
        ],
      }),
    );
    const island = await Island.start(
      {
        SSL_CERT_FILE: join(home, "ca.pem"),
        DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS,
        XDG_CACHE_HOME: env.XDG_CACHE_HOME,
      },
      home,
    );
    const next = () =>
      island.script(
        "return [document.querySelector('.mt-title').textContent, document.querySelector('.mt-when').textContent]",
      );
    const nextIs = (title, from) => async () => {
      const [t, w] = await next();
      return t === title && w.endsWith(` · ${from}`);
    };
    try {
      await waitFor(nextIs("Design review", "Personal, Team A"), "the meeting of two calendars, once", 30_000);
      assert.equal(await island.script("return document.querySelector('.mt-join').textContent"), "Join Zoom");

      desktop("put", "chat", "Quick chat", String(at - 30 * MIN), "15");
      await waitFor(nextIs("Quick chat", "Personal"), "an event added on the desktop", 20_000);

      // Settings › Meeting lists the desktop's calendars with their switches, and the links.
      await island.openSettings("meeting");
      await waitFor(
        () => island.script("return document.querySelectorAll('.link-rows .cal-row').length === 2"),
        "the two links listed",
      );
      const personal = '.desk-rows .switch[data-cal="system-calendar"]';
      assert.equal(
        await island.script(`return document.querySelector('${personal}').getAttribute('aria-checked')`),
        "true",
      );
      assert.match(
        await island.script("return document.querySelector('.desk-rows .cal-row').textContent"),
        /Personal.*2 upcoming events/s,
      );
      await island.screenshot("calendars-settings.png");
      await island.clickOn(personal);
      await waitFor(nextIs("Design review", "Team A"), "the Personal calendar switched off", 20_000);
      const stored = JSON.parse(readFileSync(join(data, "settings.json"), "utf8"));
      assert.deepEqual(stored.desktopCalendars, { "system-calendar": false });
      await island.clickOn(personal);
      await waitFor(nextIs("Quick chat", "Personal"), "and on again", 20_000);

      desktop("remove", "chat");
      desktop("remove", "review");
      await waitFor(nextIs("Design review", "Team A"), "the desktop's events removed", 20_000);
      x("xdotool", "mousemove", "960", "900");
    } finally {
      await island.stop();
      server.kill();
      bus.kill();
    }
  });
});
