// End to end: what connecting programs call themselves, on the Sharing screen
// of the real window. Real MCP clients (the official SDK starting the real
// `quillomere --mcp`) connect under a 120-character name without a space, a
// name of blanks and a name with a line break in it; every text on the screen
// stays inside its own column at 1280×800 and 960×640, and every screen and
// history line says the same of each name. The consent question shows its
// Allow buttons as not yet available while it ignores them, and takes them
// once they are; three identical grant changes are three activity lines; and
// after `quillomere --disconnect` the connect panel no longer calls the AI
// connected once the window comes back. Each screen is shot in both themes at
// both sizes and checked with axe-core; the console stays free of errors.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { axeViolations, problems, settle, shoot, shootScreen } from "./page_checks.mjs";
import { binary, call, waitFor } from "./session.mjs";
import { Client, sharingSession, shown, StdioClientTransport } from "./sharing_session.mjs";

// 120 characters without a space; the core keeps the first 100.
const LONG = "Longname" + "x".repeat(111) + "Z";
const LONG_KEPT = LONG.slice(0, 100);
const SIZES = [
  [1280, 800],
  [960, 640],
];
const textOf = (result) => result.content[0].text;
const text = (s) => JSON.stringify(s);

// Every piece of text under each root, as the boxes its lines are drawn in,
// cut where an element between the text and its root hides what overflows it
// (an ellipsis, a middle cut; not a scrolling box, where text running out is
// text to scroll to); answers what runs out of its root sideways and where the
// texts of two roots cover each other.
const TEXT_OUTSIDE = `
  const roots = arguments[0].map((selector) => [selector, document.querySelector(selector)]);
  const found = [];
  const cuts = (overflow) => overflow === "hidden" || overflow === "clip";
  const boxes = roots.map(([selector, root]) => {
    if (!root) { found.push(selector + " is not shown"); return []; }
    const out = [];
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.textContent.trim() === "") continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const r of range.getClientRects()) {
        const box = { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
        for (let e = node.parentElement; e && e !== root; e = e.parentElement) {
          const style = getComputedStyle(e);
          const c = e.getBoundingClientRect();
          if (cuts(style.overflowX)) { box.left = Math.max(box.left, c.left); box.right = Math.min(box.right, c.right); }
          if (cuts(style.overflowY)) { box.top = Math.max(box.top, c.top); box.bottom = Math.min(box.bottom, c.bottom); }
        }
        if (box.right - box.left < 0.5 || box.bottom - box.top < 0.5) continue;
        out.push({ ...box, text: node.textContent.slice(0, 30) });
      }
    }
    const edge = root.getBoundingClientRect();
    for (const b of out) {
      if (b.left < edge.left - 1 || b.right > edge.right + 1) {
        found.push(selector + ": " + JSON.stringify(b.text) + " runs from " + Math.round(b.left) + " to " +
          Math.round(b.right) + ", outside " + Math.round(edge.left) + " to " + Math.round(edge.right));
      }
    }
    return out;
  });
  for (let i = 0; i < boxes.length; i++)
    for (let j = i + 1; j < boxes.length; j++)
      for (const a of boxes[i])
        for (const b of boxes[j])
          if (a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1)
            found.push(JSON.stringify(a.text) + " covers " + JSON.stringify(b.text));
  return found;`;

const button = (driver, label, within = "") =>
  shown(driver, `${within}//button[normalize-space()=${text(label)}]`, `the button "${label}"`);
const tab = (driver, label) =>
  shown(driver, `//button[@role="tab" and starts-with(normalize-space(), ${text(label)})]`, `the tab "${label}"`);
const pick = (driver, name) =>
  shown(driver, `//nav[@aria-label="Your AIs"]//button[.//*[@title=${text(name)} or normalize-space()=${text(name)}]]`, `${name} in the list`);
const heading = (driver, name) =>
  waitFor(
    () => driver.executeScript(`const h = document.querySelector(".sharing__main .client__name"); return h && h.textContent === arguments[0];`, name),
    `the heading ${name}`,
  );
// The consent question once it is drawn whole (its countdown line included).
const question = (driver) =>
  driver.executeScript(`const d = [...document.querySelectorAll("dialog[open]")].find((e) => e.querySelector(".dialog__aside"));
    if (!d) return null;
    const state = (label) => { const b = [...d.querySelectorAll("button")].find((e) => e.textContent === label);
      return b && { disabled: b.disabled, shown: b.getBoundingClientRect().width > 0 && getComputedStyle(b).opacity }; };
    return { title: d.querySelector(".dialog__title").textContent, text: d.querySelector(".dialog__body p").textContent,
      no: state("Don't allow"), session: state("Allow for this session"), once: state("Allow once") };`);

describe("the names connecting programs give themselves", () => {
  let f;
  let session;
  const clients = [];

  // A real MCP client under `name`, recorded by its first call (refused: a new AI sees nothing).
  async function connectAs(name) {
    const client = new Client({ name, version: "1.0.0" });
    await client.connect(
      new StdioClientTransport({ command: binary, args: ["--mcp"], env: { ...process.env, ...f.env }, stderr: "pipe" }),
    );
    clients.push(client);
    assert.match(textOf(await client.callTool({ name: "monthly_summaries", arguments: {} })), /^Nothing\. /);
    return client;
  }

  // The grant every consent question here is asked under: summaries, asking each time.
  async function askEachTime(driver, name) {
    const id = (await call(driver, "sharing_clients")).find((c) => c.name === name).id;
    await call(driver, "sharing_set_grant", {
      clientId: id,
      tier: "summaries",
      allAccounts: true,
      accountIds: [],
      window: null,
      duration: "ask",
      shareCategories: false,
    });
    return id;
  }

  async function textOutside(driver, roots) {
    const found = [];
    for (const [width, height] of SIZES) {
      await driver.manage().window().setRect({ width, height });
      await settle(driver);
      for (const line of await driver.executeScript(TEXT_OUTSIDE, roots)) found.push(`${width}×${height}: ${line}`);
    }
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    await settle(driver);
    return found;
  }

  before(async () => {
    ({ f, session } = await sharingSession(async (driver) => {
      await call(driver, "connect_client", { key: "claude_desktop" });
      await call(driver, "connect_client", { key: "chatgpt" });
    }));
  });

  after(async () => {
    for (const client of clients) await client.close().catch(() => {});
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("keeps a 120-character name inside its column on every tab, whole in its title", async () => {
    const { driver } = session;
    await connectAs(LONG);
    await (await button(driver, "Sharing", "//nav[contains(@class,'rail')]")).click();
    await heading(driver, LONG_KEPT);
    for (const [label, screen] of [
      ["What it can see", "sharing-long-name"],
      ["What it took", "sharing-long-name-history"],
      ["Connection", "sharing-long-name-connection"],
    ]) {
      await (await tab(driver, label)).click();
      if (label === "What it took") {
        const meta = await shown(driver, `//*[contains(@class,"sharing__main")]//*[contains(@class,"row__meta")]`, "a history line");
        assert.ok((await meta.getAttribute("title")).endsWith(` · ${LONG_KEPT}`), "the history line is whole in its title");
      }
      if (label === "Connection") {
        await shown(driver, `//*[contains(@class,"sharing__main")]//p[normalize-space()=${text(LONG_KEPT)}]`, "the program's name");
      }
      assert.deepEqual(await textOutside(driver, [".sharing__list", ".sharing__main"]), [], label);
      await shootScreen(driver, screen);
    }
    const entry = await pick(driver, LONG_KEPT);
    assert.equal(await (await entry.findElement({ css: "[title]" })).getAttribute("title"), LONG_KEPT, "whole in its title");
  });

  it("shows the Allow buttons as not yet available while they ignore clicks, then takes one", async () => {
    const { driver } = session;
    const id = await askEachTime(driver, LONG_KEPT);
    // The page's half-second pause is held by the test, so the early click
    // lands inside it however slow the machine is; releasing it lets it end.
    await driver.executeScript(`
      const real = window.setTimeout;
      window.__held = [];
      window.__realSetTimeout = real;
      window.setTimeout = (fn, ms, ...rest) => ms === 500 ? (window.__held.push(() => fn(...rest)), -1) : real(fn, ms, ...rest);`);
    let answered = null;
    const asked = clients[0].callTool({ name: "monthly_summaries", arguments: {} }).then((r) => (answered = textOf(r)));
    let shownQuestion = await waitFor(() => question(driver), "the consent question");
    assert.equal(shownQuestion.title, `${LONG_KEPT} wants your monthly summaries`);
    assert.ok(shownQuestion.text.startsWith(`${LONG_KEPT}, from ${LONG_KEPT} is asking through Quillomere.`), shownQuestion.text);
    assert.equal(shownQuestion.no.disabled, false, "Don't allow takes clicks at once");
    assert.equal(shownQuestion.session.disabled, true, "Allow for this session is shown as not yet available");
    assert.equal(shownQuestion.once.disabled, true, "Allow once is shown as not yet available");
    assert.ok(Number(shownQuestion.session.shown) < 1, "and drawn faded");

    await driver.actions().move({ origin: await button(driver, "Allow for this session") }).click().perform();
    await settle(driver);
    shownQuestion = await question(driver);
    assert.ok(shownQuestion, "the early click answered nothing");
    assert.equal(answered, null);

    await driver.executeScript(`window.setTimeout = window.__realSetTimeout; for (const go of window.__held) go();`);
    await waitFor(async () => (await question(driver))?.session.disabled === false, "the Allow buttons to take clicks");
    assert.deepEqual(await axeViolations(driver), [], "the question once its buttons take clicks");
    await (await button(driver, "Allow for this session")).click();
    await asked;
    assert.match(answered, /^Monthly summaries, from statements Quillomere has read and verified\.\n/);
    await waitFor(async () => !(await question(driver)), "the question to close");
    const client = (await call(driver, "sharing_clients")).find((c) => c.id === id);
    assert.equal(client.grant.duration, "session");
  });

  // Each size is shot under a question of its own: a question is open for 40
  // seconds, which a loaded machine can spend on four shots and their checks.
  it("keeps the question's texts inside it at each size while its Allow buttons are not yet available", async () => {
    const { driver } = session;
    await askEachTime(driver, LONG_KEPT);
    await driver.executeScript(`document.documentElement.style.setProperty("--duration", "0s")`);
    for (const [width, height] of SIZES) {
      await driver.executeScript(`
        const real = window.setTimeout;
        window.__held = [];
        window.__realSetTimeout = real;
        window.setTimeout = (fn, ms, ...rest) => ms === 500 ? (window.__held.push(() => fn(...rest)), -1) : real(fn, ms, ...rest);`);
      const asked = clients[0].callTool({ name: "monthly_summaries", arguments: {} });
      await waitFor(() => question(driver), "the consent question");
      await driver.manage().window().setRect({ width, height });
      await driver.actions().move({ x: 1, y: 1 }).perform();
      await settle(driver);
      const roots = ["dialog[open] .dialog__title", "dialog[open] .dialog__body"];
      assert.deepEqual(await driver.executeScript(TEXT_OUTSIDE, roots), [], `the question's texts stay inside it at ${width}×${height}`);
      await shoot(driver, width === 1280 ? "ai-request-not-yet" : `ai-request-not-yet-${width}x${height}`);
      const still = await question(driver);
      assert.ok(still && still.session.disabled, "the question was still open, its Allow buttons not yet available, when it was shot");
      await driver.executeScript(`window.setTimeout = window.__realSetTimeout; for (const go of window.__held) go();`);
      await (await button(driver, "Don't allow")).click();
      assert.match(textOf(await asked), /^Nothing was shared\./);
      await waitFor(async () => !(await question(driver)), "the question to close");
    }
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    await driver.executeScript(`document.documentElement.style.removeProperty("--duration")`);
    await settle(driver);
  });

  it("says the same of a blank name and of one with a line break everywhere it shows them", async () => {
    const { driver } = session;
    const blank = await connectAs("   ");
    const zed = await connectAs("Zed\nSecond line");
    const cases = [
      { client: blank, ai: "Unnamed AI", who: "Unnamed AI", programs: null, metaEnd: / · asked for Monthly summaries$/, screen: "sharing-unnamed" },
      { client: zed, ai: "Zed Second line", who: "Zed Second line, from Zed Second line", programs: "Zed Second line", metaEnd: / · Zed Second line$/, screen: "sharing-line-break-name" },
    ];
    for (const c of cases) {
      await askEachTime(driver, c.ai);
      const asked = c.client.callTool({ name: "monthly_summaries", arguments: {} });
      const q = await waitFor(() => question(driver), `the question of ${c.ai}`);
      assert.ok(q.text.startsWith(`${c.who} is asking through Quillomere.`), q.text);
      await (await button(driver, "Don't allow")).click();
      assert.match(textOf(await asked), /^Nothing was shared\./);
      await waitFor(async () => !(await question(driver)), "the question to close");

      await (await pick(driver, c.ai)).click();
      await heading(driver, c.ai);
      await (await tab(driver, "Connection")).click();
      const section = `//section[.//h2[normalize-space()="Programs it has connected through"]]`;
      if (c.programs === null) {
        await shown(driver, `${section}//p[normalize-space()="It gave no program name when it connected."]`, "the no-name hint");
        assert.equal((await driver.findElements({ xpath: `${section}//p[not(contains(@class,"field__hint"))]` })).length, 0);
      } else {
        const programs = await shown(driver, `${section}//p[not(contains(@class,"field__hint"))]`, "the programs");
        assert.equal(await driver.executeScript("return arguments[0].textContent", programs), c.programs);
      }
      await shootScreen(driver, `${c.screen}-connection`);
      await (await tab(driver, "What it took")).click();
      const metas = await waitFor(async () => {
        const m = await driver.executeScript(`return [...document.querySelectorAll(".sharing__main .row__meta")].map((e) => e.textContent)`);
        return m.length >= 2 ? m : null;
      }, `the history of ${c.ai}`);
      for (const meta of metas) assert.match(meta, c.metaEnd);
      await shootScreen(driver, `${c.screen}-history`);
    }
  });

  it("lists three identical grant changes in a row as three activity lines", async () => {
    const { driver } = session;
    // The shown AI is "Zed Second line"; three clicks on one rung save the same grant three times.
    await (await tab(driver, "What it can see")).click();
    const detail = `set what Zed Second line can see to "transactions, no descriptions" (ask me each time)`;
    const rung = `//*[@aria-label="How much it can see"]//*[@role="radio" and starts-with(normalize-space(), "Transactions, no descriptions")]`;
    for (let n = 1; n <= 3; n++) {
      await (await shown(driver, rung, "the rung")).click();
      await waitFor(
        async () => (await call(driver, "activity_recent", { limit: null })).filter((e) => e.detail === detail).length === n,
        `change ${n} written to the log`,
      );
    }
    await (await button(driver, "Settings", "//nav[contains(@class,'rail')]")).click();
    await (await button(driver, "Open the activity log")).click();
    const lines = await waitFor(async () => {
      const l = await driver.executeScript(
        `return [...document.querySelectorAll(".main__body .row")].map((r) => ({
           time: r.querySelector(".row__time").textContent, meta: r.querySelector(".row__meta")?.textContent ?? null }))`,
      );
      return l.length > 0 ? l : null;
    }, "the activity lines");
    const same = lines.filter((l) => l.meta === detail);
    assert.equal(same.length, 3, JSON.stringify(lines));
    assert.ok(same.every((l) => l.time !== ""), "each line has its own time");
    assert.ok(!lines.some((l) => / times$/.test(l.meta ?? "")), "no line stands for several");
    await shootScreen(driver, "activity-repeats");
  });

  it("stops calling an AI connected once --disconnect took its entry out and the window comes back", async () => {
    const { driver } = session;
    await connectAs("claude-desktop-e2e");
    await (await button(driver, "Sharing", "//nav[contains(@class,'rail')]")).click();
    await (await button(driver, "Connect another AI")).click();
    const claude = `//div[@class='connect'][.//*[contains(@class,'connect__name')][text()[normalize-space()="Claude"]]]`;
    await shown(driver, `${claude}//*[normalize-space()="Connected"]`, "Claude connected");
    await shown(driver, `${claude}//*[normalize-space()="Now choose what it can see."]`, "the connected step");

    const run = spawnSync(binary, ["--disconnect"], { env: { ...process.env, ...f.env }, encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    const said = run.stderr;
    assert.match(said, /removed Quillomere from/);
    const claudeFile = join(f.env.XDG_CONFIG_HOME, "Claude", "claude_desktop_config.json");
    assert.deepEqual(JSON.parse(readFileSync(claudeFile, "utf8")).mcpServers, {}, said);
    assert.ok(!readFileSync(join(f.env.HOME, ".codex", "config.toml"), "utf8").includes("quillomere"));

    // The person comes back to the window from the terminal.
    await driver.executeScript(`window.dispatchEvent(new FocusEvent("focus"))`);
    await shown(driver, `${claude}//button[normalize-space()="Connect"]`, "Claude offered to connect again");
    for (const gone of ["Connected", "Now choose what it can see.", "✓ Added"]) {
      assert.equal((await driver.findElements({ xpath: `${claude}//*[normalize-space()=${text(gone)}]` })).length, 0, gone);
    }
    assert.equal((await driver.findElements({ xpath: `//button[normalize-space()="Choose what it can see"]` })).length, 0);
    await shootScreen(driver, "sharing-after-disconnect");
    assert.deepEqual(await problems(driver), []);
  });
});
