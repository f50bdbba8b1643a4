// End to end: the ledger screen in the real window, on a ledger read from the
// tests' statement PDFs. It filters and sorts, moves a column by dragging its heading,
// resizes one by its grip, hides one, and finds the layout kept after the
// window reloads; files three rows under a new category with a keyword rule
// whose preview says what it catches; gives a description a shared-as name
// and a nickname; and reads the totals of what is shown.
// Each screen is shot in both themes and checked with axe-core; the console
// stays free of errors.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { axeViolations, problems, screens, WATCH } from "./page_checks.mjs";
import { call, waitFor } from "./session.mjs";
import { provenStatementsSession } from "./statement_session.mjs";

async function settle(driver) {
  await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))");
}

// Shoots the screen in the light and the dark theme and checks each with axe-core.
async function shoot(driver, screen) {
  for (const theme of ["light", "dark"]) {
    await driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
    await settle(driver);
    writeFileSync(join(screens, `${screen}-${theme}.png`), await driver.takeScreenshot(), "base64");
    assert.deepEqual(await axeViolations(driver), [], `${screen} in the ${theme} theme`);
  }
  await driver.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
}

async function visible(driver, xpath, what) {
  return waitFor(async () => {
    for (const el of await driver.findElements({ xpath })) if (await el.isDisplayed()) return el;
    return null;
  }, what);
}

const button = (driver, text) =>
  visible(driver, `//button[normalize-space()=${JSON.stringify(text)}]`, `the button "${text}"`);
const labelled = (driver, label) =>
  visible(driver, `//*[@aria-label=${JSON.stringify(label)}]`, `the control "${label}"`);
const menuItem = (driver, text) =>
  visible(driver, `//*[@role="menuitem" and normalize-space()=${JSON.stringify(text)}]`, `the menu entry "${text}"`);

/** The text of each cell of one column class, line by line. */
const column = (driver, cls) =>
  driver.executeScript(`return [...document.querySelectorAll(".book__table tbody tr:not(.book__spacer) ." + arguments[0])].map((c) => c.textContent)`, cls);
const headings = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll(".book__table thead th[data-column]")].map((th) => th.dataset.column)`);
const lineCount = (driver) =>
  driver.executeScript(`return document.querySelectorAll(".book__table tbody tr:not(.book__spacer)").length`);
const dialogTitle = (driver) =>
  driver.executeScript(`const d = document.querySelector("dialog[open] .dialog__title"); return d && d.textContent;`);
const stored = (driver, key) => driver.executeScript(`return JSON.parse(localStorage.getItem(arguments[0]))`, key);

async function lineOf(driver, description) {
  return visible(
    driver,
    `//table[contains(@class,"book__table")]//tr[td[contains(@class,"book__what") and normalize-space()=${JSON.stringify(description)}]]`,
    `the line "${description}"`,
  );
}

async function reload(driver) {
  await driver.navigate().refresh();
  await waitFor(
    () => driver.executeScript(`return document.readyState === "complete" && !!document.querySelector(".nav-item")`),
    "the page after the reload",
  );
  await driver.executeScript(WATCH);
}

async function closed(driver) {
  await waitFor(async () => !(await dialogTitle(driver)), "the dialog to close").catch(async (e) => {
    const seen = await driver.executeScript(`const d = document.querySelector("dialog[open]"); return d && d.innerText`);
    throw new Error(`${e.message}; it shows: ${seen}`);
  });
}

/** The description cell of a line, where a right-click lands on the line. */
const cellOf = async (driver, description) => (await lineOf(driver, description)).findElement({ css: "td.book__what" });

async function openLedger(driver) {
  await (await visible(driver, `//button[contains(@class,"nav-item") and normalize-space()="Ledger"]`, "the rail's Ledger")).click();
  await waitFor(async () => (await lineCount(driver)) === 11, "the ledger's eleven lines").catch(async (e) => {
    const seen = await driver.executeScript(`return document.querySelector("main").innerText`);
    throw new Error(`${e.message}; the page shows: ${seen}`);
  });
}

describe("the ledger screen", () => {
  let f;
  let session;
  let rows;

  before(async () => {
    let names;
    ({ f, session, rows, names } = await provenStatementsSession(["march.pdf", "april.pdf", "savings.pdf"]));
    const { driver } = session;
    const account = await call(driver, "accounts_create", { label: "Current", bank: null, accountNumber: null, currency: "EUR" });
    for (const relative of names) await call(driver, "documents_set_account", { relative, accountId: account.id });
    // The page asked for the library before the test chose one: it asks again on a fresh load.
    await reload(driver);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("shows every row with the totals of what is shown", async () => {
    const { driver } = session;
    await openLedger(driver);
    // Every statement the builder prints is proven: no warning, and every row counts.
    assert.equal(await driver.executeScript(`return document.querySelector(".book__warning")`), null);
    const out = rows.filter((r) => r.cents < 0).reduce((s, r) => s - r.cents, 0);
    const inSum = rows.filter((r) => r.cents > 0).reduce((s, r) => s + r.cents, 0);
    assert.equal(out, 26189);
    assert.equal(inSum, 521250);
    const totals = await driver.executeScript(`return document.querySelector(".book__totals").textContent`);
    assert.equal(totals, "EUR · 11 shown · out 261.89 · in 5,212.50");
    await shoot(driver, "ledger");
    await driver.manage().window().setRect({ width: 960, height: 640 });
    try {
      await settle(driver);
      // The narrow window keeps whole dates, readable headings, and room for lines under the filters.
      const narrow = await driver.executeScript(`
        const cut = (el) => el.scrollWidth > el.clientWidth + 1;
        const book = document.querySelector(".book");
        const lines = document.querySelectorAll(".book__table tbody tr:not(.book__spacer)");
        const line = lines[0].getBoundingClientRect().height;
        return {
          dates: [...document.querySelectorAll(".book__date")].filter(cut).map((el) => el.textContent),
          // A heading may end in an ellipsis, but shows enough of its name to read it.
          headings: [...document.querySelectorAll(".book__table thead .book__name")]
            .filter((el) => el.clientWidth < el.scrollWidth * 0.4)
            .map((el) => el.textContent),
          lines: Math.floor((book.clientHeight - document.querySelector(".book__table thead").offsetHeight) / line),
        };`);
      assert.deepEqual(narrow.dates, [], "dates cut short at 960 by 640");
      assert.deepEqual(narrow.headings, [], "headings cut short at 960 by 640");
      assert.ok(narrow.lines >= 6, `only ${narrow.lines} lines in view at 960 by 640`);
      await shoot(driver, "ledger-960");
    } finally {
      // The later steps drag and click at the full size, whatever this one found.
      await driver.manage().window().setRect({ width: 1280, height: 800 });
    }
  });

  it("filters and sorts in the page", async () => {
    const { driver } = session;
    await (await labelled(driver, "Search descriptions")).sendKeys("coffee");
    await waitFor(async () => (await lineCount(driver)) === 3, "the three coffee rows");
    const scope = await driver.executeScript(`return document.querySelector(".book__scope").textContent`);
    assert.equal(scope, "Totals are for the 3 rows shown, not the whole library.");
    // The totals line under a filter reads at full contrast in both themes.
    await shoot(driver, "ledger-filtered");
    await (await button(driver, "Clear filters")).click();
    await waitFor(async () => (await lineCount(driver)) === 11, "every row again");

    const direction = await labelled(driver, "Direction");
    await direction.findElement({ xpath: `.//option[@value="in"]` }).click();
    await waitFor(async () => (await lineCount(driver)) === 4, "the four rows of money in");
    assert.equal((await button(driver, "Hide filters")) !== null, true);
    await (await button(driver, "Clear filters")).click();
    await waitFor(async () => (await lineCount(driver)) === 11, "every row again");

    await (await labelled(driver, "Sort by Out")).click();
    await waitFor(async () => (await column(driver, "book__what"))[0] === "Electric Company", "the largest payment first");
    await (await labelled(driver, "Out, sorted descending. Reverse")).click();
    await waitFor(async () => (await column(driver, "book__what"))[0] !== "Electric Company", "the order reversed");
    await (await labelled(driver, "Sort by Date")).click();
  });

  it("moves a column by dragging, resizes one, hides one, and keeps the layout across a reload", async () => {
    const { driver } = session;
    const from = await driver.findElement({ css: `.book__table th[data-column="statement"]` });
    const date = await driver.findElement({ css: `.book__table th[data-column="date"]` });
    const actions = driver.actions({ async: true });
    await actions.move({ origin: from }).press().move({ origin: from, x: -10 }).move({ origin: from, x: -200 }).move({ origin: date }).perform();
    await waitFor(() => driver.executeScript(`return !!document.querySelector("th[data-dragging]")`), "the heading to be dragged");
    // Let go only once the Date column has made way, as a person would: a
    // loaded machine may not yet have followed the pointer onto it.
    await waitFor(
      () =>
        driver.executeScript(
          `const t = document.querySelector('.book__table th[data-column="date"]').style.transform;
           return t !== "" && !t.startsWith("translate3d(0px");`,
        ),
      "the Date column to make way",
    );
    await driver.actions({ async: true }).release().perform();
    await waitFor(async () => (await headings(driver))[0] === "statement", "the From column first");
    assert.deepEqual((await stored(driver, "quillomere.ledger.columns.layout")).order.slice(0, 2), ["statement", "date"]);

    const grip = await labelled(driver, "Resize the Item column");
    const before = await driver.executeScript(`return document.querySelector(".book__table td.book__what").getBoundingClientRect().width`);
    await driver.actions({ async: true }).move({ origin: grip }).press().move({ origin: grip, x: -20 }).move({ origin: grip, x: -48 }).release().perform();
    const after = await driver.executeScript(`return document.querySelector(".book__table td.book__what").getBoundingClientRect().width`);
    assert.ok(after < before - 8, `the Item column narrowed from ${before} to ${after}`);
    const widths = await stored(driver, "quillomere.ledger.columns");
    assert.ok(widths.description < 16, `the stored Item width ${widths.description}`);
    assert.equal(await driver.executeScript(`return localStorage.getItem("quillomere.ledger.columns.fill")`), "statement");

    await driver.actions().contextClick(await driver.findElement({ css: `.book__table thead th[data-column="date"]` })).perform();
    await (await menuItem(driver, "Show or hide columns…")).click();
    await waitFor(async () => (await dialogTitle(driver)) === "Columns", "the Columns dialog");
    await (await labelled(driver, "Balance")).click();
    await waitFor(async () => !(await headings(driver)).includes("balance"), "the Balance column hidden");
    await shoot(driver, "ledger-columns");
    await (await button(driver, "Done")).click();
    await button(driver, "Columns · 1 hidden");

    const shownBefore = await headings(driver);
    await reload(driver);
    await openLedger(driver);
    assert.deepEqual(await headings(driver), shownBefore);
    await button(driver, "Columns · 1 hidden");
    const widthAgain = await driver.executeScript(`return document.querySelector(".book__table td.book__what").getBoundingClientRect().width`);
    assert.ok(Math.abs(widthAgain - after) < 2, `the Item column kept its width: ${after} then ${widthAgain}`);
  });

  it("files three rows under a new category with a keyword rule whose preview says what it catches", async () => {
    const { driver } = session;
    await (await labelled(driver, "Search descriptions")).sendKeys("coffee");
    await waitFor(async () => (await lineCount(driver)) === 3, "the three coffee rows");
    await (await labelled(driver, "Select every transaction shown")).click();
    await driver.actions().contextClick(await cellOf(driver, "Coffee Shop Lisbon")).perform();
    await (await menuItem(driver, "Set category")).click();
    await waitFor(async () => (await dialogTitle(driver)) === "Categorize 3 transactions", "the categorize dialog");
    const keyword = await labelled(driver, "Keyword");
    assert.equal(await keyword.getAttribute("value"), "coffee");
    // Chords and capitals do not reach the page reliably here: the suggestion is taken back key by
    // key and the texts are typed in small letters.
    await keyword.sendKeys(...Array(6).fill(Key.BACK_SPACE), "coffee shop");
    await waitFor(
      () => driver.executeScript(`return [...document.querySelectorAll("dialog[open] .field__hint")].some((p) => p.textContent === "3 transactions contain this.")`),
      "the preview of the keyword",
    );
    await shoot(driver, "ledger-categorize");
    await (await button(driver, "New category")).click();
    await waitFor(async () => (await dialogTitle(driver)) === "New category", "the new-category form");
    const name = await driver.findElement({ css: "dialog[open] .categories__new label.field input" });
    await name.sendKeys("coffee runs");
    await (await button(driver, "Create and categorize")).click();
    await closed(driver);
    await waitFor(async () => (await column(driver, "book__category")).every((c) => c === "coffee runs"), "the rows filed").catch(async (e) => {
      const seen = await driver.executeScript(`return document.querySelector("main").innerText.slice(0, 1500)`);
      throw new Error(`${e.message}; ${JSON.stringify(await column(driver, "book__category"))} ${JSON.stringify(await call(driver, "rules_list"))} ${seen}`);
    });
    const rules = await call(driver, "rules_list");
    assert.deepEqual(rules.map((r) => [r.phrase, r.category_name, r.filed]), [["coffee shop", "coffee runs", 3]]);
    const title = await driver.executeScript(`return document.querySelector(".book__table td.book__category").title`);
    assert.equal(title, "coffee runs · included by your rule “coffee shop”");

    await (await labelled(driver, "Manage categories")).click();
    await waitFor(async () => (await dialogTitle(driver)) === "Categories", "the categories dialog");
    await waitFor(
      () => driver.executeScript(`return !!document.querySelector("dialog[open] .categories__phrase")`),
      "the keyword in the list",
    );
    await shoot(driver, "ledger-categories");
    await (await button(driver, "Done")).click();
    await (await button(driver, "Clear filters")).click();
  });

  it("gives a description a shared-as name and a nickname", async () => {
    const { driver } = session;
    await waitFor(async () => (await lineCount(driver)) === 11, "every row again");
    await driver.actions().contextClick(await cellOf(driver, "Electric Company")).perform();
    await (await menuItem(driver, "Set shared as")).click();
    await waitFor(async () => (await dialogTitle(driver)) === "Set shared as", "the shared-as dialog");
    await shoot(driver, "ledger-shared-as");
    await (await button(driver, "New shared-as name")).click();
    await closed(driver);
    await waitFor(
      async () => (await (await lineOf(driver, "Electric Company")).findElement({ css: ".book__shared" }).getAttribute("textContent")) === "Contact 1",
      "the shared-as name",
    ).catch(async (e) => {
      const ledger = (await call(driver, "ledger_list")).filter((r) => r.description === "Electric Company");
      throw new Error(`${e.message}; ${JSON.stringify(ledger)} ${JSON.stringify(await call(driver, "contacts_list"))} ${JSON.stringify(await headings(driver))}`);
    });

    await driver.actions().contextClick(await cellOf(driver, "Electric Company")).perform();
    await (await menuItem(driver, "Set nickname")).click();
    await waitFor(async () => (await dialogTitle(driver)) === "Nickname for Contact 1", "the nickname dialog");
    await shoot(driver, "ledger-nickname");
    await driver.findElement({ css: `dialog[open] input[aria-label="Nickname"]` }).sendKeys("power company", Key.ENTER);
    await closed(driver);
    await waitFor(
      async () => (await (await lineOf(driver, "Electric Company")).findElement({ css: ".book__nickname" }).getAttribute("textContent")) === "power company",
      "the nickname on the line",
    );
    const contacts = await call(driver, "contacts_list");
    assert.deepEqual(contacts.map((c) => [c.name, c.nickname, c.uses]), [["Contact 1", "power company", 1]]);

    // The heading sits beyond the sheet's right edge until scrolled to; a script's click reaches it there.
    await driver.executeScript(`arguments[0].click()`, await driver.findElement({ css: `[aria-label="Manage nicknames"]` }));
    await waitFor(async () => (await dialogTitle(driver)) === "Shared as and nicknames", "the names dialog");
    await shoot(driver, "ledger-names");
    await (await button(driver, "Done")).click();
    assert.deepEqual(await problems(driver), []);
  });
  it("attaches a file to one row from its + Attach", async () => {
    const { driver } = session;
    // A one-pixel PNG stands for a receipt; the window's next file chooser answers with it.
    const receipt = join(f.root, "receipt.png");
    const png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    writeFileSync(receipt, Buffer.from(png, "base64"));
    await call(driver, "automation_dialog_answer", { value: [receipt] });
    const line = await lineOf(driver, "Electric Company");
    // The action shows only while its line is hovered; a script's click reaches it all the same.
    await driver.executeScript(`arguments[0].click()`, await line.findElement({ css: ".book__attach" }));
    await waitFor(
      async () => (await (await lineOf(driver, "Electric Company")).findElement({ css: ".book__attachment" }).getAttribute("textContent")).includes("receipt"),
      "the file named on the line",
    );
    await waitFor(
      () => driver.executeScript(`return document.body.innerText.includes("Attached 1 file to 1 transaction.")`),
      "the confirmation",
    );
    assert.equal(await driver.executeScript(`return document.querySelectorAll(".book__attachment .book__open").length`), 1);
    assert.deepEqual(await problems(driver), []);
  });
});
