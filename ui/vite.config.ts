/// <reference types="node" />
/// <reference types="vitest/config" />
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// The entry chunk travels in the executable Brotli-compressed and is all the
// first screen needs; the heavy parts are chunks of their own. Its budget,
// compressed, is what the embedded files allow for it.
const ENTRY_BUDGET_BYTES = 131_123;

/** Prints each file's plain and Brotli size after a build and refuses an entry chunk over its budget. */
function chunkSizes(): Plugin {
  let outDir = "dist";
  return {
    name: "quillomere-chunk-sizes",
    apply: "build",
    configResolved(config) {
      outDir = config.build.outDir;
    },
    writeBundle(_, bundle) {
      const rows: string[] = [];
      let entry: { name: string; brotli: number } | null = null;
      for (const [name, output] of Object.entries(bundle).sort(([a], [b]) => a.localeCompare(b))) {
        const bytes = readFileSync(join(outDir, name));
        const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
        rows.push(`  ${name}  ${bytes.length} bytes plain, ${brotli} bytes Brotli`);
        if (output.type === "chunk" && output.isEntry) entry = { name, brotli };
      }
      console.log(`web build files:\n${rows.join("\n")}`);
      if (entry && entry.brotli > ENTRY_BUDGET_BYTES) {
        throw new Error(
          `the entry chunk ${entry.name} is ${entry.brotli} bytes compressed, over its budget of ${ENTRY_BUDGET_BYTES}; move heavy parts into chunks loaded on first use`,
        );
      }
    },
  };
}

const LICENCES_MODULE = "virtual:quillomere-licences";

/**
 * Serves the licence list as a module of its own, so it travels in the
 * licences screen's chunk. The build of the program names the list it made
 * from everything it links (QUILLOMERE_LICENCES); without it (tests, the
 * development server) the list holds the page's own packages alone.
 */
function licenceList(): Plugin {
  const resolved = `\0${LICENCES_MODULE}`;
  return {
    name: "quillomere-licences",
    resolveId: (source) => (source === LICENCES_MODULE ? resolved : null),
    async load(id) {
      if (id !== resolved) return null;
      const file = process.env.QUILLOMERE_LICENCES;
      if (file) {
        this.addWatchFile(file);
        return `export default JSON.parse(${JSON.stringify(readFileSync(file, "utf8"))});`;
      }
      const script = new URL("../scripts/licences.mjs", import.meta.url).href;
      const { generate } = (await import(/* @vite-ignore */ script)) as { generate: (o: { lock: string }) => unknown };
      const list = generate({ lock: fileURLToPath(new URL("./package-lock.json", import.meta.url)) });
      return `export default JSON.parse(${JSON.stringify(JSON.stringify(list))});`;
    },
  };
}

// The window loads the built files from inside the executable; during
// development it loads them from this server on port 1420 instead. A build in
// any mode but production (`--mode automation` for the test build) also
// carries the components showcase.
export default defineConfig({
  plugins: [react(), licenceList(), chunkSizes()],
  base: "/",
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: { outDir: "dist", emptyOutDir: true, target: "es2021", sourcemap: false },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testing/setup.ts"],
    // Room for the findBy queries' five seconds (src/testing/setup.ts) on a busy machine.
    testTimeout: 20000,
    // A time zone that changes its clocks, so day counts across daylight-saving time are tested for real.
    env: { TZ: "Europe/London" },
  },
});
