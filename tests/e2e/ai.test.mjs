// The AI page on the real island: plan limits that the status-line mode wrote, and an admin key
// saved from the Settings page into the test keyring (scripts/test-env.sh starts it unlocked).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { EXE, Island, waitFor, x } from "./harness.mjs";

const texts = (island, selector) =>
  island.script("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", selector);

/** Files under `dir` that hold `needle`. */
function filesHolding(dir, needle) {
  const found = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    const st = statSync(path, { throwIfNoEntry: false });
    if (st?.isDirectory()) found.push(...filesHolding(path, needle));
    else if (st?.isFile() && readFileSync(path).includes(needle)) found.push(path);
  }
  return found;
}

describe("the AI page on the real island", () => {
  let island;
  before(async () => {
    island = await Island.start();
  });
  after(() => island?.stop());

  it("shows the limits Claude Code handed over, and a key saved in Settings", async () => {
    // Claude Code runs the status-line command with its state on standard input.
    const resets = Math.floor(Date.now() / 1000) + 108 * 60;
    const statusLine = spawnSync(EXE, ["--claude-statusline"], {
      env: island.env,
      input: JSON.stringify({
        model: { display_name: "Opus" },
        rate_limits: {
          five_hour: { used_percentage: 62, resets_at: resets },
          seven_day: { used_percentage: 41, resets_at: resets + 3 * 86_400 },
        },
      }),
      encoding: "utf8",
    });
    assert.equal(statusLine.status, 0, statusLine.stderr);

    await island.openSettings("ai");
    await island.clickOn('.switch[data-key="aiClaude"]');
    const key = "sk-admin-EndToEndSecret-5c1d";
    await island.clickOn('.key-block[data-provider="openai"] .key-inp');
    x("xdotool", "type", "--delay", "5", key);
    await island.clickOn('.key-block[data-provider="openai"] .key-save');
    await waitFor(
      () =>
        island.script(
          `return document.querySelector('.key-block[data-provider="openai"]').classList.contains("saved")`,
        ),
      "the key reported saved",
    );
    assert.deepEqual(await island.call("ai_key_status", { provider: "openai" }), { ok: true, value: true });
    assert.deepEqual(await island.call("ai_key_status", { provider: "anthropic" }), { ok: true, value: false });

    await island.clickOn('.tab[data-page="ai"]');
    await waitFor(async () => (await texts(island, ".ai-card .ai-name")).length === 2, "two cards");
    assert.deepEqual(await texts(island, ".ai-card .ai-name"), ["Claude plan", "OpenAI API"]);
    assert.deepEqual(await texts(island, ".ai-card:first-child .ai-label"), ["5-hour", "Week"]);
    assert.deepEqual(await texts(island, ".ai-card:first-child .ai-pct"), ["62%", "41%"]);
    assert.match((await texts(island, ".ai-card:first-child .ai-reset"))[0], /^resets in 1h 4[78]m$/);
    // This machine has no way to the provider: the card says why, in the provider's place.
    await waitFor(async () => (await texts(island, ".ai-card:nth-child(2) .ai-empty"))[0] !== "Loading…", "an answer");
    assert.match((await texts(island, ".ai-card:nth-child(2) .ai-empty"))[0], /^could not connect/);
    await island.windowAtRest();
    await island.screenshot("ai/page.png");

    // The key is in the keyring only: no file of the island's, nor its output, holds it.
    assert.deepEqual(filesHolding(island.home, "EndToEndSecret"), []);
    assert.equal(await island.script("return document.documentElement.outerHTML.includes('EndToEndSecret')"), false);
    assert.deepEqual(await island.call("ai_key_delete", { provider: "openai" }), { ok: true, value: null });
  });
});
