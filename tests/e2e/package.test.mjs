// The island as the Debian package installs it: started from the unpacked package (the ctest
// "package" unpacks it and names its executable in VORLIN_EXE), its page served by the
// installed library.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { BUILD, EXE, Island, newHome, waitFor } from "./harness.mjs";

const root = dirname(dirname(dirname(EXE))); // …/usr/bin/vorlin

describe("the installed island", () => {
  let island, entry;
  before(async () => {
    assert.notEqual(dirname(EXE), BUILD, "VORLIN_EXE names the installed executable");
    // A login start entry written by a build that has since been removed.
    const home = newHome();
    entry = join(home, "config", "autostart", "vorlin.desktop");
    mkdirSync(dirname(entry), { recursive: true });
    writeFileSync(entry, '[Desktop Entry]\nType=Application\nExec="/gone/build/vorlin"\n');
    island = await Island.start({}, home);
  });
  after(() => island?.stop());

  it("shows its window with the page the installed library serves", async () => {
    const w = await waitFor(() => island.xwindow(), "the island window");
    assert.equal(w.mapped, true);
    assert.equal(w.x + w.width / 2, 960);
    assert.equal(await island.script("return location.href"), "vorlin://app/index.html");
    assert.equal(await island.script("return document.getElementById('island').dataset.view"), "idle");
    // The application library mapped is the installed one, never the build folder's.
    const libs = readFileSync(`/proc/${island.pid}/maps`, "utf8")
      .split("\n")
      .map((l) => l.split(/\s+/)[5])
      .filter((p) => p?.endsWith("libvorlin-app.so"));
    assert.deepEqual([...new Set(libs)], [join(root, "usr/lib/vorlin/libvorlin-app.so")]);
    await island.screenshot("package/island.png");
  });

  it("points the login start entry at the installed executable", async () => {
    // The entry of the removed build was written again at start.
    assert.match(readFileSync(entry, "utf8"), new RegExp(`^Exec="${EXE}"$`, "m"));
    assert.deepEqual(await island.call("set_start_with_windows", { on: true }), { ok: true, value: true });
    assert.match(readFileSync(entry, "utf8"), new RegExp(`^Exec="${EXE}"$`, "m"));
    assert.match(readFileSync(entry, "utf8"), /^Icon=app\.vorlin\.desktop$/m);
  });
});
