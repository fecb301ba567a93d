// The interface in an ordinary browser with the preview back end: Debian's Chromium driven
// by playwright-core (no downloaded browser).
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { join, normalize, extname } from "node:path";
import { mkdirSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { ARTIFACTS, BUILD } from "./harness.mjs";

const require = createRequire(join(import.meta.dirname, "../../ui/package.json"));
const { chromium } = require("playwright-core");
const DIST = join(BUILD, "ui-dist");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

/** Serves the interface build as a static site on a loopback port. */
function serve() {
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, "http://localhost").pathname;
    const file = normalize(join(DIST, path === "/" ? "index.html" : path));
    if (!file.startsWith(DIST)) return res.writeHead(403).end();
    try {
      const body = await readFile(file);
      res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

export async function openPreview(query = "") {
  const server = await serve();
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  const page = await browser.newPage({ viewport: { width: 900, height: 500 } });
  const problems = [];
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(String(e)));
  await page.goto(`http://127.0.0.1:${server.address().port}/${query}`);
  await page.waitForSelector("html.ready");
  return { page, problems, close: async () => (await browser.close(), server.close()) };
}

if (process.env.NODE_TEST_CONTEXT) describe("the preview", () => {
  let preview;
  before(async () => {
    preview = await openPreview("?bounds");
  });
  after(() => preview?.close());

  it("starts with the preview back end and no console errors", async () => {
    const { page, problems } = preview;
    assert.deepEqual(await page.evaluate(() => [...document.documentElement.classList].sort()),
      ["is-mock", "ready", "show-bounds"]);
    assert.equal(await page.textContent(".mock-note"),
      "Vorlin browser preview · fake data · the real app runs on the Linux desktop");
    assert.equal(await page.getAttribute("#island", "data-view"), "idle");
    assert.deepEqual(problems, []);
    mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, "preview-idle.png") });
  });

  it("keeps settings in the browser's storage", async () => {
    const { page } = preview;
    await page.evaluate(() => localStorage.setItem("vorlin.settings", JSON.stringify({ theme: "sand" })));
    await page.reload();
    await page.waitForSelector("html.ready");
    assert.equal(await page.getAttribute("html", "data-theme"), "sand");
  });
});
