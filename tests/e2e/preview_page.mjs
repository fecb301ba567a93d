// The interface build served on loopback and opened in Debian's Chromium through playwright-core
// (no downloaded browser), with the preview back end.
import { createRequire } from "node:module";
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { join, normalize, extname, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { BUILD } from "./harness.mjs";

const require = createRequire(join(dirname(fileURLToPath(import.meta.url)), "../../ui/package.json"));
const { chromium } = require("playwright-core");
const DIST = join(BUILD, "ui-dist");
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
};

/** Serves the interface build as a static site on a loopback port. */
function serve() {
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, "http://localhost").pathname;
    const file = normalize(join(DIST, path === "/" ? "index.html" : path));
    if (!file.startsWith(DIST)) return res.writeHead(403).end();
    try {
      const body = await readFile(file);
      res
        .writeHead(200, {
          "content-type": TYPES[extname(file)] ?? "application/octet-stream",
        })
        .end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

/**
 * Stops the page's fake clock where it is. Left running, it moves with the real one, and what it
 * drives (a scroll, a fade) would depend on how fast this machine got from one step to the next.
 */
export async function pauseClock(page) {
  // The page's time moves on between the look and the pause: a little ahead of it, more on a
  // busy machine ("Cannot fast-forward to the past" otherwise).
  for (const ahead of [5, 50, 250]) {
    try {
      return await page.clock.pauseAt(await page.evaluate((ms) => Date.now() + ms, ahead));
    } catch (e) {
      if (!/to the past/.test(String(e))) throw e;
    }
  }
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
}

export async function openPreview(query = "", { clock = false } = {}) {
  const server = await serve();
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const page = await browser.newPage({ viewport: { width: 900, height: 500 } });
  const problems = [];
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("dialog", (d) => (problems.push(`dialog: ${d.message()}`), d.dismiss()));
  if (clock) await page.clock.install();
  await page.goto(`http://127.0.0.1:${server.address().port}/${query}`);
  await page.waitForSelector("html.ready");
  return {
    page,
    problems,
    close: async () => (await browser.close(), server.close()),
  };
}
