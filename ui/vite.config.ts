import { readFileSync } from "node:fs";
import { defineConfig } from "vitest/config";

// The version is written once, in the project() line of CMakeLists.txt.
const version = /project\(vorlin VERSION ([\d.]+)/.exec(
  readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8"),
)![1];

// The build gives exactly: index.html, one style sheet, the logic module, the two back-end
// adapters as modules of their own that the logic loads on demand, and the calendar reader's
// worker, all with content hashes.
// The island is served from its own origin only; CORS attributes would make WebKit treat the
// custom scheme's style sheet as a cross-origin resource and drop its rules.
const sameOriginOnly = {
  name: "same-origin-only",
  transformIndexHtml: { order: "post" as const, handler: (html: string) => html.replace(/ crossorigin/g, "") },
};

export default defineConfig({
  base: "/",
  define: { __VORLIN_VERSION__: JSON.stringify(version) },
  plugins: [sameOriginOnly],
  worker: {
    format: "es",
    rollupOptions: { output: { entryFileNames: "assets/[name]-[hash].js" } },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    cssCodeSplit: false,
    modulePreload: false,
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        entryFileNames: "assets/island-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    include: ["tests/**/*.test.ts"],
  },
});
