// End to end: the real quillomere under WebKitWebDriver. Each session starts
// the program with its own home, data and runtime folders, so nothing of the
// machine's own desktop is touched.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, existsSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WebDriver, Capabilities } from "selenium-webdriver";
import * as http from "selenium-webdriver/http/index.js";

const binary = process.env.QUILLOMERE_BINARY;
const screenshot = process.env.QUILLOMERE_SCREENSHOT;
assert.ok(binary, "QUILLOMERE_BINARY names the executable under test");

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on("error", reject);
  });
}

function folders() {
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

async function waitFor(check, what, ms = 15000) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Starts WebKitWebDriver and a session on the program with `args`.
async function startSession(env, args = []) {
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
function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.quillomere.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    cmd,
    args,
  );
}

describe("the window", () => {
  let f;
  let session;

  before(async () => {
    f = folders();
    session = await startSession(f.env);
  });

  after(async () => {
    await session?.stop();
    rmSync(f.root, { recursive: true, force: true });
  });

  it("opens at 1280 by 800 and serves the page", async () => {
    const { driver } = session;
    const rect = await driver.manage().window().getRect();
    assert.equal(rect.width, 1280);
    assert.equal(rect.height, 800);
    assert.equal(await driver.getTitle(), "Quillomere");
    assert.match(await driver.getCurrentUrl(), /^quillomere:\/\/localhost\//);
    await waitFor(() => driver.executeScript("return !!document.querySelector('div.opening')"), "the opening frame");
    if (screenshot) writeFileSync(screenshot, await driver.takeScreenshot(), "base64");
  });

  it("created and migrated the database on the first start", async () => {
    assert.ok(existsSync(join(f.appData, "quillomere.db")));
    const info = await invoke(session.driver, "db_info");
    assert.equal(info.ok, true);
    assert.equal(info.value.schema_version, 8);
    assert.equal(info.value.documents, 0);
  });

  it("resolves an invoke of app_about with the About record", async () => {
    assert.deepEqual(await invoke(session.driver, "app_about"), { ok: true, value: { version: "0.6.0" } });
  });

  it("rejects with the plain sentence", async () => {
    assert.deepEqual(await invoke(session.driver, "updates_install"), { ok: false, error: "check for updates first" });
    const unknown = await invoke(session.driver, "no_such_command");
    assert.equal(unknown.ok, false);
    assert.equal(typeof unknown.error, "string");
  });

  it("answers updates_check that updates are not set up", async () => {
    assert.deepEqual(await invoke(session.driver, "updates_check"), { ok: true, value: { state: "not_set_up" } });
  });

  it("delivers data://changed to a listener", async () => {
    const { driver } = session;
    await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__seen = [];
      window.quillomere.listen("data://changed", (p) => window.__seen.push(p)).then(() => done());`);
    assert.deepEqual(await invoke(driver, "automation_emit_changed", { topics: ["files", "lock"] }), {
      ok: true,
      value: null,
    });
    const seen = await waitFor(async () => {
      const s = await driver.executeScript("return window.__seen");
      return s.length ? s : null;
    }, "the change event");
    assert.deepEqual(seen, [["files", "lock"]]);
  });

  it("blocks an inline script in the production page", async () => {
    const { driver } = session;
    const outcome = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      let violated = false;
      document.addEventListener("securitypolicyviolation", () => { violated = true; });
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true;";
      document.body.appendChild(s);
      setTimeout(() => done({ ran: window.__inlineRan === true, violated }), 300);`);
    assert.deepEqual(outcome, { ran: false, violated: true });
  });

  it("hands a second launch over and the second process exits 0", async () => {
    const code = await new Promise((resolve) => {
      const second = spawn(binary, [], { env: { ...process.env, ...f.env }, stdio: "ignore" });
      second.on("exit", (c) => resolve(c));
    });
    assert.equal(code, 0);
    assert.equal((await session.driver.getAllWindowHandles()).length, 1);
  });
});

describe("a start with the computer", () => {
  it("starts minimised, and locked when a vault exists", async () => {
    const f = folders();
    mkdirSync(f.appData, { recursive: true, mode: 0o700 });
    writeFileSync(join(f.appData, "vault.json"), "{}");
    const session = await startSession(f.env, ["--startup"]);
    try {
      const { driver } = session;
      await waitFor(
        async () => (await driver.executeScript("return document.visibilityState")) === "hidden",
        "the window to be minimised",
      );
      const info = await invoke(driver, "db_info");
      assert.deepEqual(info, { ok: false, error: "Quillomere is locked. Open it and enter your passphrase." });
      assert.ok(!existsSync(join(f.appData, "quillomere.db")));
    } finally {
      await session.stop();
      rmSync(f.root, { recursive: true, force: true });
    }
  });
});
