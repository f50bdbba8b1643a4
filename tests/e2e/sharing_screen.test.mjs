// End to end: the Sharing screen in the real window with a real AI. The
// official MCP SDK client starts the real `quillomere --mcp`, which reaches
// the window over the local socket. The test connects the two known AI apps
// (their settings files live in the run's private HOME and XDG folders),
// watches the client appear after its first call, sets its grant by clicking
// the permissions panel, answers the on-screen consent question both ways,
// reads the history, and cuts the client off. Each screen is shot in both
// themes and checked with axe-core; the console stays free of errors.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { axeViolations, problems, screens } from "./page_checks.mjs";
import { binary, call, waitFor } from "./session.mjs";
import { Client, sharingSession, shown, StdioClientTransport } from "./sharing_session.mjs";

// A program name with markup in it: the page must show it as text.
const PROGRAM = "Claude <b>Desktop</b>";
const textOf = (result) => result.content[0].text;

// Shoots the screen in the light and the dark theme and checks each with
// axe-core; the theme returns to light.
async function shoot(driver, screen) {
  for (const theme of ["light", "dark"]) {
    await driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
    // Colours change with a short transition; the shot waits it out.
    await new Promise((r) => setTimeout(r, 300));
    writeFileSync(join(screens, `${screen}-${theme}.png`), await driver.takeScreenshot(), "base64");
    assert.deepEqual(await axeViolations(driver), [], `${screen} in the ${theme} theme`);
  }
  await driver.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
}

const text = (s) => JSON.stringify(s);
const button = (driver, label, within = "") =>
  shown(driver, `${within}//button[normalize-space()=${text(label)}]`, `the button "${label}"`);
const radio = (driver, group, label) =>
  shown(
    driver,
    `//*[@aria-label=${text(group)}]//*[(@role='radio' or @role='checkbox') and starts-with(normalize-space(), ${text(label)})]`,
    `"${label}" under "${group}"`,
  );
const checkbox = (driver, label) =>
  shown(driver, `//*[@role='checkbox' and normalize-space()=${text(label)}]`, `the chip "${label}"`);
const heading = (driver, label) =>
  shown(driver, `//*[self::h1 or self::h2][normalize-space()=${text(label)}]`, `the heading "${label}"`);
// The consent question once it is drawn whole (its countdown line included).
const openDialog = (driver) =>
  driver.executeScript(`const d = [...document.querySelectorAll("dialog[open]")].find((e) => e.querySelector(".dialog__aside"));
    return d && { title: d.querySelector(".dialog__title").textContent, html: d.innerHTML,
      text: d.querySelector(".dialog__body").textContent, countdown: d.querySelector(".dialog__aside").textContent,
      focused: document.activeElement && document.activeElement.textContent };`);

describe("the Sharing screen with a real AI", () => {
  let f;
  let session;
  let mcp;
  let current;

  before(async () => {
    ({ f, session } = await sharingSession(async (driver) => {
      current = (await call(driver, "accounts_list")).find((a) => a.label === "Current");
      await call(driver, "accounts_create", { label: "Savings", bank: null, accountNumber: null, currency: "EUR" });
    }));
  });

  after(async () => {
    await mcp?.close();
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("shows the empty state and connects both known apps into their settings files", async () => {
    const { driver } = session;
    await (await button(driver, "Sharing", "//nav[contains(@class,'rail')]")).click();
    await heading(driver, "Sharing");
    await shown(driver, `//*[normalize-space()="No AI connected yet"]`, "the empty state");
    await shown(driver, `//*[contains(@class,'connect__name') and normalize-space()="ChatGPT"]`, "the connect panel");
    await shoot(driver, "sharing-empty");

    // A group by its AI's name (the name's own text, beside its state badge).
    const group = (ai) => `//div[@class='connect'][.//*[contains(@class,'connect__name')][text()[normalize-space()=${text(ai)}]]]`;
    const claudeGroup = group("Claude");
    const chatgptGroup = group("ChatGPT");
    await (await button(driver, "Connect", claudeGroup)).click();
    await shown(driver, `${claudeGroup}//*[normalize-space()="Waiting for Claude…"]`, "Claude's waiting step");
    await (await button(driver, "Connect", chatgptGroup)).click();
    await shown(driver, `${chatgptGroup}//*[normalize-space()="Waiting for ChatGPT…"]`, "ChatGPT's waiting step");

    const claudeFile = join(f.env.XDG_CONFIG_HOME, "Claude", "claude_desktop_config.json");
    assert.deepEqual(JSON.parse(readFileSync(claudeFile, "utf8")), {
      mcpServers: { quillomere: { command: binary, args: ["--mcp"] } },
    });
    const codex = readFileSync(join(f.env.HOME, ".codex", "config.toml"), "utf8");
    assert.match(codex, /^\[mcp_servers\.quillomere\]$/m);
    assert.ok(codex.includes(`command = ${text(binary)}`), codex);
    assert.match(codex, /^args = \["--mcp"\]$/m);

    // The texts a person copies into another app, as shown.
    await (await button(driver, "Show setup")).click();
    const values = await driver.executeScript(
      `return [...document.querySelectorAll(".connect__fields .path")].map((e) => e.textContent)`,
    );
    assert.deepEqual(values, ["quillomere", binary, "--mcp"]);
    await shoot(driver, "sharing-connect");
  });

  it("lists the client after its first call", async () => {
    const { driver } = session;
    mcp = new Client({ name: PROGRAM, version: "1.0.0" });
    await mcp.connect(
      new StdioClientTransport({ command: binary, args: ["--mcp"], env: { ...process.env, ...f.env }, stderr: "pipe" }),
    );
    const first = textOf(await mcp.callTool({ name: "monthly_summaries", arguments: {} }));
    assert.match(first, /^Nothing\. Permission is set to share nothing at all:/);
    const clients = await call(driver, "sharing_clients");
    assert.equal(clients.length, 1);
    assert.equal(clients[0].name, "Claude");

    await shown(driver, `//nav[@aria-label="Your AIs"]//button[starts-with(normalize-space(),"Claude")]`, "Claude in the list");
    await heading(driver, "Claude");
    await (await button(driver, "Connection")).click();
    const programs = await shown(driver, `//section[.//h2[normalize-space()="Programs it has connected through"]]//p[not(contains(@class,"field__hint"))]`, "the programs");
    assert.equal(await programs.getText(), PROGRAM);
    assert.equal(await driver.executeScript(`return document.querySelectorAll(".sharing__main b").length`), 0);
    await (await button(driver, "What it can see")).click();
    await shoot(driver, "sharing-new-client");
  });

  it("sets the grant by clicking: tier, accounts, window, duration and categories", async () => {
    const { driver } = session;
    // Each save completes the grant from the one drawn, so each click waits for the last save to be drawn.
    const drawn = (xpath, what) => shown(driver, xpath, what);
    await (await radio(driver, "How much it can see", "Transactions, with your categories")).click();
    await drawn(`//*[@role='radio' and @aria-checked='true' and starts-with(normalize-space(),"Transactions, with your categories")]`, "the rung drawn");
    await (await checkbox(driver, "Savings · EUR")).click();
    await drawn(`//*[@role='checkbox' and @aria-checked='false' and normalize-space()="Savings · EUR"]`, "Savings left out");
    await (await radio(driver, "How far back", "Custom")).click();
    const count = await drawn(`//input[@aria-label="How many"]`, "the count field");
    const countIs = (n) => waitFor(async () => (await count.getAttribute("value")) === String(n), `the count ${n} drawn`);
    await countIs(3);
    await count.sendKeys(Key.END, Key.BACK_SPACE, "6");
    await waitFor(async () => (await call(driver, "sharing_clients"))[0].grant.window?.count === 6, "the count to be saved");
    await countIs(6);
    await (await radio(driver, "Unit", "weeks")).click();
    await drawn(`//*[@aria-label="Unit"]//*[@role='radio' and @aria-checked='true' and normalize-space()="weeks"]`, "weeks drawn");
    await (await radio(driver, "For how long", "Ask me each time")).click();
    const grant = await waitFor(async () => {
      const g = (await call(driver, "sharing_clients"))[0].grant;
      return g.duration === "ask" && g.window?.unit === "week" ? g : null;
    }, "the grant to be saved");
    assert.deepEqual(
      {
        tier: grant.tier,
        all: grant.all_accounts,
        ids: grant.account_ids,
        window: grant.window,
        duration: grant.duration,
        categories: grant.share_categories,
        status: grant.status,
      },
      {
        tier: "amounts",
        all: false,
        ids: [current.id],
        window: { count: 6, unit: "week" },
        duration: "ask",
        categories: true,
        status: "asks_each_time",
      },
    );
    await shown(
      driver,
      `//p[normalize-space()="Quillomere asks you on screen each time an AI requests something."]`,
      "the status sentence",
    );
    await shoot(driver, "sharing-client");
  });

  it("asks on screen with a countdown; Allow lets the answer through and Don't allow refuses it", async () => {
    const { driver } = session;
    // Six weeks reach back to no statement: everything, so the answer carries figures.
    await (await button(driver, "What it can see")).click();
    await (await radio(driver, "How far back", "Everything")).click();
    await waitFor(async () => (await call(driver, "sharing_clients"))[0].grant.window === null, "the window to be everything");
    const allowed = mcp.callTool({ name: "monthly_summaries", arguments: {} });
    const question = await waitFor(() => openDialog(driver), "the consent question");
    assert.equal(question.title, "Claude wants your monthly summaries");
    assert.equal(
      question.text.split(".")[0] + ".",
      `Claude, from ${PROGRAM} is asking through Quillomere.`,
    );
    assert.match(question.countdown, /^Claude stops waiting in \d{1,2}s\.$/);
    assert.equal(question.focused, "Don't allow", "the question opens on Don't allow");
    assert.ok(!question.html.includes("<b>Desktop"), "the program's name is text, not markup");
    await shoot(driver, "ai-request");
    // Allow takes clicks once it is no longer shown as not yet available.
    const allowOnce = await button(driver, "Allow once");
    await waitFor(async () => await allowOnce.isEnabled(), "Allow once to take clicks");
    await allowOnce.click();
    assert.match(textOf(await allowed), /^Monthly summaries, from statements Quillomere has read and verified\.\n/);
    await waitFor(async () => !(await openDialog(driver)), "the question to close");

    const refused = mcp.callTool({ name: "monthly_summaries", arguments: {} });
    await waitFor(() => openDialog(driver), "the second question");
    await (await button(driver, "Don't allow")).click();
    assert.equal(
      textOf(await refused),
      "Nothing was shared. The user was asked in Quillomere and said no to this request. Do not ask again unless they tell you to.",
    );
    await waitFor(async () => !(await openDialog(driver)), "the second question to close");
  });

  it("shows both answers in the history", async () => {
    const { driver } = session;
    await (await shown(driver, `//button[@role="tab" and starts-with(normalize-space(),"What it took")]`, "the history tab")).click();
    const rows = await waitFor(async () => {
      const r = await driver.executeScript(
        `return [...document.querySelectorAll(".sharing__main .row__title")].map((e) => e.textContent)`,
      );
      return r.length >= 3 ? r : null;
    }, "three history rows");
    // Rows written within one second come in no set order.
    const badges = rows.map((r) => (r.startsWith("Allowed once") ? "Allowed once" : r.split(" ")[0])).sort();
    assert.deepEqual(badges, ["Allowed once", "Refused", "Refused"], rows.join("\n"));
    await shoot(driver, "sharing-history");
  });

  it("cutting the client off refuses its next call", async () => {
    const { driver } = session;
    await (await button(driver, "Cut it off")).click();
    await waitFor(async () => (await openDialog(driver))?.title === "Cut off Claude?", "the confirmation");
    await shoot(driver, "sharing-cut-off-confirm");
    await (await button(driver, "Cut it off", "//dialog[@open]")).click();
    await heading(driver, "Claude is cut off");
    // Its arrival is animated (.6s); the shot waits for the settled frame.
    await new Promise((r) => setTimeout(r, 800));
    await shoot(driver, "sharing-cut-off");
    assert.deepEqual(await call(driver, "sharing_clients"), []);

    const after = textOf(await mcp.callTool({ name: "monthly_summaries", arguments: {} }));
    assert.match(after, /^Nothing\. Permission is set to share nothing at all:/);
    const back = await call(driver, "sharing_clients");
    assert.equal(back.length, 1);
    assert.equal(back[0].grant.tier, "nothing", "a client that returns starts at Nothing");
    assert.deepEqual(await problems(driver), []);
  });
});
