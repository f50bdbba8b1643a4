// End to end: the window as a new user meets it, on the faults such a walk
// finds. A damaged settings file at start shows its sentence with a way to try
// again; statements with long file names are told apart at the default window
// size, and two of them go into an account made from "Set account"; the
// ledger gives its spare width to the description, and every cut text can be
// read whole from its title; the dialogs keep their focus rings and check
// boxes in place; the Sharing screen, with a real AI connected through the
// official MCP SDK client, shows a refusal once and the connect panel notices
// `quillomere --disconnect` when the window is focused again. Each screen is
// shot in both themes at 1280×800 and 960×640 and checked with axe-core; the
// console stays free of errors.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { axeViolations, button, problems, rail, row, screens, unreadable, visible, WATCH } from "./page_checks.mjs";
import { binary, call, folders, makePdfs, startSession, waitFor } from "./session.mjs";

const sdk = join(dirname(fileURLToPath(import.meta.url)), "../mcp/sdk-client/node_modules/@modelcontextprotocol/sdk");
assert.ok(existsSync(sdk), `the MCP SDK is installed in ${sdk} (npm ci in tests/mcp/sdk-client)`);
const { Client } = await import(pathToFileURL(join(sdk, "dist/esm/client/index.js")).href);
const { StdioClientTransport } = await import(pathToFileURL(join(sdk, "dist/esm/client/stdio.js")).href);

const lit = (text) => JSON.stringify(text);

async function settle(driver) {
  await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))");
}

/** Both themes at 1280×800 and at 960×640, each checked with axe-core; back to light at 1280×800. */
async function shootBoth(driver, screen) {
  for (const [width, height, suffix] of [[1280, 800, ""], [960, 640, "-960x640"]]) {
    await driver.manage().window().setRect({ width, height });
    for (const theme of ["light", "dark"]) {
      await driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
      // Colours change with a short transition; the shot waits it out.
      await new Promise((r) => setTimeout(r, 250));
      await settle(driver);
      writeFileSync(join(screens, `${screen}-${theme}${suffix}.png`), await driver.takeScreenshot(), "base64");
      assert.deepEqual(await axeViolations(driver), [], `${screen} in the ${theme} theme at ${width}×${height}`);
    }
  }
  await driver.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
  await driver.manage().window().setRect({ width: 1280, height: 800 });
  // A loaded machine may lay the page out at its new size some frames after
  // the window took it: what follows measures the wide page, wider than the
  // narrow window could hold.
  await waitFor(async () => (await driver.executeScript("return window.innerWidth")) > 960, "the page laid out at 1280×800 again");
  await settle(driver);
}

const heading = (driver) => driver.executeScript(`const h = document.querySelector("h1"); return h && h.textContent;`);
const waitForHeading = (driver, text) => waitFor(async () => (await heading(driver)) === text, `the heading "${text}"`);
const dialogTitle = (driver) =>
  driver.executeScript(`const d = document.querySelector("dialog[open] .dialog__title"); return d && d.textContent;`);
const waitForDialog = (driver, title) => waitFor(async () => (await dialogTitle(driver)) === title, `the dialog "${title}"`);
const toastText = (driver) => driver.executeScript(`return [...document.querySelectorAll(".toast")].map((t) => t.textContent).join("|")`);

async function rightClick(driver, element) {
  await driver.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     arguments[0].dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.left + 40, clientY: r.top + r.height / 2 }));`,
    element,
  );
}

// The item of the row's menu, right-clicking the row again until it shows: a
// row drawn again as the page settles (a busy machine) loses the first click.
function menuItem(driver, title, label) {
  return waitFor(async () => {
    for (const e of await driver.findElements({ xpath: `//button[@role='menuitem' and normalize-space()=${lit(label)}]` }))
      if (await e.isDisplayed()) return e;
    await rightClick(driver, await row(driver, title));
    return null;
  }, label);
}

// Long names that differ only at their end, as anonymised exports are named.
const LONG = [
  "anonymised_statement_Current_Account_2026_March.pdf",
  "anonymised_statement_Current_Account_2026_April.pdf",
  "anonymised_statement_Savings_Account_2026_March.pdf",
];

describe("a start that fails", () => {
  let f;
  let session;

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    mkdirSync(f.appData, { recursive: true });
    writeFileSync(join(f.appData, "config.json"), "{ this is not what was written");
    session = await startSession(f.env);
    await session.driver.manage().window().setRect({ width: 1280, height: 800 });
    await session.driver.executeScript(WATCH);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("says why the window is empty and starts once Try again finds the settings readable", async () => {
    const { driver } = session;
    await waitForHeading(driver, "Quillomere could not open");
    const sentence = await driver.executeScript(`return document.querySelector(".opening .notice").textContent`);
    assert.ok(sentence.length > 10, `a sentence says why: ${sentence}`);
    await shootBoth(driver, "opening-failure");
    rmSync(join(f.appData, "config.json"));
    await (await button(driver, "Try again")).click();
    await waitForHeading(driver, "Where should your documents live?");
    assert.deepEqual(await problems(driver), []);
  });
});

describe("documents, ledger, dialogs and sharing as a new user meets them", () => {
  let f;
  let session;
  let driver;
  let mcp;

  before(async () => {
    f = folders();
    // The Claude app counts as installed when its settings folder exists.
    mkdirSync(join(f.env.XDG_CONFIG_HOME, "Claude"), { recursive: true });
    mkdirSync(screens, { recursive: true });
    session = await startSession(f.env);
    driver = session.driver;
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    const pdfs = join(f.root, "pdfs");
    makePdfs(pdfs);
    const library = join(f.root, "library");
    mkdirSync(library);
    await call(driver, "library_choose_root", { path: library });
    const sources = ["march.pdf", "april.pdf", "savings.pdf"];
    const names = [];
    for (const [i, long] of LONG.entries()) {
      copyFileSync(join(pdfs, sources[i]), join(pdfs, long));
      const outcome = await call(driver, "library_import_file", { source: join(pdfs, long), onConflict: null, allowDuplicate: false });
      assert.equal(outcome.status, "imported", JSON.stringify(outcome));
      names.push(outcome.name);
    }
    await call(driver, "queue_add", { paths: names });
    await waitFor(
      async () => {
        const listed = await call(driver, "documents_list");
        return listed.length === names.length && listed.every((d) => d.doc_type === "bank_statement" && d.verified);
      },
      "the reading queue to read and prove the statements",
      90000,
    );
    await driver.navigate().refresh();
    await waitFor(
      () => driver.executeScript(`return document.readyState === "complete" && !!document.querySelector("nav.rail")`),
      "the shell after reloading",
    );
    await driver.executeScript(WATCH);
  });

  after(async () => {
    await mcp?.close();
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("tells the statements apart at 1280×800 and files two into an account made from Set account", async () => {
    await (await rail(driver, "Documents")).click();
    await (await row(driver, "Bank statements")).click();
    await waitForHeading(driver, "Bank statements");
    for (const name of LONG) await row(driver, name);
    assert.deepEqual(await unreadable(driver, ".rows--documents .row__title"), [], "every cut file name reads whole in its title");
    const nameWidth = await driver.executeScript(`return document.querySelector(".rows--documents .row .row__title").getBoundingClientRect().width`);
    assert.ok(nameWidth >= 320, `the file names have ${nameWidth}px at 1280×800`);
    // Names alike at their start are told apart by their end, which stays whole.
    const ends = await driver.executeScript(
      `return [...document.querySelectorAll(".rows--documents .row .file-name__tail")]
         .filter((t) => t.getBoundingClientRect().right <= t.closest(".row__title").getBoundingClientRect().right + 1)
         .map((t) => t.textContent);`,
    );
    assert.deepEqual(ends.sort(), ["April.pdf", "March.pdf", "March.pdf"]);
    await shootBoth(driver, "documents-statements");
    await driver.manage().window().setRect({ width: 960, height: 640 });
    assert.deepEqual(
      await unreadable(driver, ".rows--documents .row__title, .rows--documents .row__cell:not(:last-child), .rows--documents .badge__text"),
      [],
      "cut names, cells and marks carry their whole text at 960×640",
    );
    await driver.manage().window().setRect({ width: 1280, height: 800 });

    // The boxes show while a row is hovered; they are pressed as a click would.
    for (const name of LONG.slice(0, 2)) {
      const box = await waitFor(async () => (await driver.findElements({ xpath: `//input[@aria-label=${lit(`Select ${name}`)}]` }))[0] ?? null, `the box of ${name}`);
      await driver.executeScript("arguments[0].click()", box);
    }
    await (await menuItem(driver, LONG[0], "Set account")).click();
    await waitForDialog(driver, "Which account do these 2 belong to?");
    await shootBoth(driver, "which-account");
    await (await row(driver, "Set up an account")).click();
    await waitForDialog(driver, "Set up an account");
    const field = async (label) =>
      visible(driver, `//dialog[@open]//label[span[@class='field__label' and normalize-space()=${lit(label)}]]//input`, `the field ${label}`);
    await (await field("Name")).sendKeys("Everyday");
    await (await field("Currency")).sendKeys("eur");
    await shootBoth(driver, "account-form");
    await (await button(driver, "Add account", "//dialog[@open]")).click();
    await waitFor(async () => (await toastText(driver)).includes("Moved 2 statements to Everyday."), "the filing toast");
    const filed = await waitFor(async () => {
      const docs = await call(driver, "documents_list");
      const under = docs.filter((d) => d.account_label === "Everyday").map((d) => d.path).sort();
      return under.length === 2 ? under : null;
    }, "two statements under Everyday");
    assert.deepEqual(filed, LONG.slice(0, 2).sort());
    assert.equal(await driver.executeScript(`return document.querySelectorAll(".rows--documents .checkbox:checked").length`), 0, "the selection is emptied");
    // The new account is the filter, and it lists what was filed into it.
    for (const name of LONG.slice(0, 2)) await row(driver, name);
    assert.equal(await driver.executeScript(`return document.body.innerText.includes("Move something here from Unsorted")`), false);
    await shootBoth(driver, "documents-account");
  });

  it("gives the ledger's spare width to the description and titles every cut heading and cell", async () => {
    await (await rail(driver, "Ledger")).click();
    await waitForHeading(driver, "Ledger");
    await visible(driver, `//td[contains(@class,'book__what')]`, "the ledger's lines");
    await shootBoth(driver, "ledger-columns");
    const widths = await driver.executeScript(
      `const ths = [...document.querySelectorAll(".book__table thead th[data-column]")];
       return Object.fromEntries(ths.map((th) => [th.dataset.column, th.getBoundingClientRect().width]));`,
    );
    // Every other column stands at its minimum before the description gives up anything.
    assert.ok(widths.description >= 125, `the description is ${widths.description}px wide at 1280×800: ${JSON.stringify(widths)}`);
    assert.equal(await driver.executeScript(`const b = document.querySelector(".book"); return b.scrollWidth <= b.clientWidth + 1`), true, "the sheet fits the room");
    assert.deepEqual(await unreadable(driver, ".book__table thead th[data-column] button, .book__table thead th[data-column] span"), []);
    assert.deepEqual(
      await unreadable(driver, ".book__table tbody :is(td.book__what, td.book__category, td.book__account, td.book__nickname, .book__name)"),
      [],
    );

    await (await visible(driver, `//button[starts-with(normalize-space(),'Columns')]`, "the Columns button")).click();
    await waitForDialog(driver, "Columns");
    // Each check box sits on the line of its name.
    const apart = await driver.executeScript(
      `return [...document.querySelectorAll(".columns-list__name label")].filter((l) => {
         const box = l.querySelector(".checkbox").getBoundingClientRect();
         const range = document.createRange(); range.selectNodeContents(l.lastChild);
         const text = range.getBoundingClientRect();
         return box.bottom <= text.top || box.top >= text.bottom;
       }).map((l) => l.textContent);`,
    );
    assert.deepEqual(apart, []);
    // The focus ring of the last Move right is inside what the dialog shows.
    const clipped = await driver.executeScript(
      `const moves = [...document.querySelectorAll("dialog[open] .columns-list__moves button")];
       const body = document.querySelector("dialog[open] .dialog__body").getBoundingClientRect();
       return moves.filter((b) => { const r = b.getBoundingClientRect(); return r.right + 4 > body.right + 0.5 || r.left - 4 < body.left - 0.5; })
         .map((b) => { const r = b.getBoundingClientRect(); return [b.getAttribute("aria-label"), r.left, r.right, body.left, body.right]; });`,
    );
    assert.deepEqual(clipped, [], "no move button's focus ring reaches past the dialog's body");
    await shootBoth(driver, "columns-dialog");
    await (await button(driver, "Done", "//dialog[@open]")).click();
  });

  it("shows a refusal once in what an AI took, and notices a disconnect made outside the window", async () => {
    mcp = new Client({ name: "Claude Desktop", version: "1.0.0" });
    await mcp.connect(new StdioClientTransport({ command: binary, args: ["--mcp"], env: { ...process.env, ...f.env }, stderr: "pipe" }));
    await mcp.callTool({ name: "monthly_summaries", arguments: {} });
    await (await rail(driver, "Sharing")).click();
    await visible(driver, `//nav[@aria-label="Your AIs"]//button[starts-with(normalize-space(),"Claude")]`, "Claude in the list");
    await (await visible(driver, `//button[@role="tab" and starts-with(normalize-space(),"What it took")]`, "the history tab")).click();
    const titles = await waitFor(async () => {
      const t = await driver.executeScript(`return [...document.querySelectorAll(".sharing__main .row__title")].map((e) => e.textContent)`);
      return t.length > 0 ? t : null;
    }, "the history");
    for (const t of titles) assert.doesNotMatch(t, /^Refused Refused/, t);
    await shootBoth(driver, "sharing-history-count");

    await (await button(driver, "Connect another AI")).click();
    const claude = `//div[@class='connect'][.//*[contains(@class,'connect__name')][text()[normalize-space()="Claude"]]]`;
    await (await button(driver, "Connect", claude)).click();
    await button(driver, "Connect again", claude);
    execFileSync(binary, ["--disconnect"], { env: { ...process.env, ...f.env }, stdio: "ignore" });
    // Coming back to the window, as a person does from the terminal.
    await driver.executeScript(`window.dispatchEvent(new FocusEvent("focus"))`);
    await button(driver, "Connect", claude);
    await shootBoth(driver, "sharing-connect-after-disconnect");
    assert.deepEqual(await problems(driver), []);
  });
});
