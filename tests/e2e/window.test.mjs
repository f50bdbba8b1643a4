// End to end: the real quillomere under WebKitWebDriver. Each session starts
// the program with its own home, data and runtime folders, so nothing of the
// machine's own desktop is touched.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync, existsSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { binary, folders, invoke, startSession, WAIT_MS, waitFor } from "./session.mjs";

const screenshot = process.env.QUILLOMERE_SCREENSHOT;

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
    assert.equal(info.value.schema_version, 9);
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

  it("reaches no http origin of this computer, and still draws blob images", async () => {
    const { driver } = session;
    const outcome = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const blocked = [];
      document.addEventListener("securitypolicyviolation", (e) =>
        blocked.push((e.effectiveDirective || e.violatedDirective).split(" ")[0] + " " + e.blockedURI));
      const image = (src) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve("drawn");
        img.onerror = () => resolve("refused");
        img.src = src;
      });
      // A 1 by 1 transparent PNG, as a receipt's picture arrives: a blob.
      const png = Uint8Array.from(atob(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII="), (c) => c.charCodeAt(0));
      Promise.all([
        fetch("http://ipc.localhost/probe").then(() => "reached", () => "refused"),
        image("http://asset.localhost/probe.png"),
        image(URL.createObjectURL(new Blob([png], { type: "image/png" }))),
      ]).then((results) => setTimeout(() => done({ results, blocked: blocked.sort() }), 300));`);
    assert.deepEqual(outcome, {
      results: ["refused", "refused", "drawn"],
      blocked: ["connect-src http://ipc.localhost/probe", "img-src http://asset.localhost/probe.png"],
    });
  });

  it("hands a second launch over and the second process exits 0", async () => {
    const code = await new Promise((resolve) => {
      const second = spawn(binary, [], { env: { ...process.env, ...f.env }, stdio: "ignore" });
      // The hand-over has its own deadline; this one only keeps a fault from hanging the run.
      const timer = setTimeout(() => {
        second.kill("SIGKILL");
        resolve(`still running after ${WAIT_MS / 1000} seconds`);
      }, WAIT_MS);
      second.on("exit", (c) => {
        clearTimeout(timer);
        resolve(c);
      });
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

describe("the page's local storage", () => {
  it("outlives the window, in a private folder under the data folder", async () => {
    const f = folders();
    try {
      let session = await startSession(f.env);
      await session.driver.executeScript('localStorage.setItem("quillomere.theme", "dark")');
      // stop() returns once the program and its web processes have ended, so
      // the next start cannot hand over to this one.
      await session.stop();
      assert.equal(statSync(join(f.appData, "webview")).mode & 0o777, 0o700);

      session = await startSession(f.env);
      try {
        assert.equal(await session.driver.executeScript('return localStorage.getItem("quillomere.theme")'), "dark");
      } finally {
        await session.stop();
      }
    } finally {
      rmSync(f.root, { recursive: true, force: true });
    }
  });
});
