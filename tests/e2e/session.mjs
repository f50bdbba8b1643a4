// Helpers shared by the end-to-end test and the window benchmark: private
// folders per run, WebKitWebDriver sessions on the real executable, and calls
// through the page's own command layer.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WebDriver, Capabilities } from "selenium-webdriver";
import * as http from "selenium-webdriver/http/index.js";

export const binary = process.env.QUILLOMERE_BINARY;
assert.ok(binary, "QUILLOMERE_BINARY names the executable under test");

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on("error", reject);
  });
}

export function folders() {
  const root = mkdtempSync(join(tmpdir(), "quillomere-e2e-"));
  const env = {
    HOME: join(root, "home"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_RUNTIME_DIR: join(root, "run"),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { root, env, appData: join(env.XDG_DATA_HOME, "com.quillomere.desktop") };
}

export async function waitFor(check, what, ms = 15000) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Starts WebKitWebDriver and a session on the program with `args`.
export async function startSession(env, args = []) {
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", "inherit"],
  });
  const executor = new http.Executor(new http.HttpClient(`http://127.0.0.1:${port}`));
  await waitFor(
    () => fetch(`http://127.0.0.1:${port}/status`).then((r) => r.ok, () => false),
    "WebKitWebDriver to listen",
  );
  const caps = new Capabilities();
  caps.set("webkitgtk:browserOptions", { binary, args: ["--automation", ...args] });
  const driver = await WebDriver.createSession(executor, caps);
  await waitFor(
    async () => (await driver.executeScript("return document.readyState")) === "complete" &&
      (await driver.executeScript("return !!window.quillomere")),
    "the page to load",
  );
  return {
    driver,
    async stop() {
      try {
        await driver.quit();
      } catch {}
      driverProcess.kill();
    },
  };
}

// Calls a command through the page's own command layer.
export function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.quillomere.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    cmd,
    args,
  );
}


// Writes the tests' statement PDFs (march.pdf, april.pdf, savings.pdf, locked.pdf
// with the password "secret", scan.pdf) into `folder`; answers the rows each
// statement prints, as {file, date, description, cents}.
export function makePdfs(folder) {
  const tool = process.env.QUILLOMERE_TEST_PDFS;
  assert.ok(tool, "QUILLOMERE_TEST_PDFS names the PDF-writing program");
  const out = execFileSync(tool, [folder], { encoding: "utf8" });
  return out.trim().split("\n").map((line) => JSON.parse(line));
}
