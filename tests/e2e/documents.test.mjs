// End to end: the library as the person sees it, in the real window. A library
// of the tests' statements (three proven, one locked with a password, one
// scan), a file whose name mentions coffee and a note about coffee; the
// documents screen groups and marks them, files two statements under an
// account it sets up, moves the locked PDF and the scan into Bank statements,
// and the locked one is opened on its page by typing its password into the
// form (a wrong one first, which is refused in a sentence) and then shown
// proven; a statement
// goes to the trash, comes back, goes again and is deleted for good; the home
// cards show what waits, what is due and what April cost; the search finds
// transactions, documents and notes; a reminder due today is announced once,
// and reminders are set, marked done and deleted. Each screen is shot in both
// themes and at 960×640, and checked with axe-core; the console stays clean.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { problems, screens, shoot, WATCH } from "./page_checks.mjs";
import { call, folders, libraryWithPdfs, recordTexts, startSession, waitFor } from "./session.mjs";

const pageText = (driver) => driver.executeScript("return document.body.innerText");
const heading = (driver) => driver.executeScript(`const h = document.querySelector("h1"); return h && h.textContent;`);
const waitForHeading = (driver, text) => waitFor(async () => (await heading(driver)) === text, `the heading "${text}"`);

/** The one visible element for an XPath, once there is one. */
function visible(driver, xpath, what) {
  return waitFor(async () => {
    for (const e of await driver.findElements({ xpath })) if (await e.isDisplayed()) return e;
    return null;
  }, what);
}
const lit = (text) => JSON.stringify(text);
const button = (driver, text) => visible(driver, `//button[normalize-space()=${lit(text)}]`, `the button "${text}"`);
const rail = (driver, text) =>
  visible(driver, `//nav[@class='rail']//button[span[@class='nav-item__text' and text()=${lit(text)}]]`, `the rail entry ${text}`);
/** A control that shows only while its row is hovered, pressed as a click would. */
async function press(driver, xpath, what) {
  const element = await waitFor(async () => (await driver.findElements({ xpath }))[0] ?? null, what);
  await driver.executeScript("arguments[0].click()", element);
}
const row = (driver, title) =>
  visible(driver, `//div[contains(concat(' ', @class, ' '), ' row ')][.//span[@class='row__title' and normalize-space()=${lit(title)}]]`, `the row "${title}"`);
const dialogTitle = (driver) =>
  driver.executeScript(`const d = document.querySelector("dialog[open] .dialog__title"); return d && d.textContent;`);
const waitForDialog = (driver, title) => waitFor(async () => (await dialogTitle(driver)) === title, `the dialog "${title}"`);
const noDialog = (driver) => waitFor(() => driver.executeScript(`return !document.querySelector("dialog[open]")`), "the dialog to close");

/** The texts of a listed file's cells (statement date, date added, account, balance or folder, mark). */
const cells = (driver, title) =>
  driver.executeScript(
    `const rows = [...document.querySelectorAll(".rows--documents .row")];
     const r = rows.find((x) => x.querySelector(".row__title").textContent === arguments[0]);
     return r ? [...r.querySelectorAll(".row__cell")].map((c) => c.textContent) : null;`,
    title,
  );
const mark = async (driver, title) => (await cells(driver, title))?.[4] ?? null;
const waitForMark = (driver, title, text) =>
  waitFor(async () => (await mark(driver, title)) === text, `${title} marked "${text}"`).catch(async (e) => {
    throw new Error(`${e.message}; it reads ${JSON.stringify(await cells(driver, title))}`);
  });

/** Opens a row's own menu and chooses an entry. */
async function rowAction(driver, title, entry) {
  await press(driver, `//button[@aria-label=${lit(`Actions for ${title}`)}]`, `the menu of ${title}`);
  await (await visible(driver, `//button[@role='menuitem' and normalize-space()=${lit(entry)}]`, `the entry "${entry}"`)).click();
}

/**
 * Chooses a row's entry that opens the dialog `title`. The list is read again
 * whenever the library changes, and a redraw can take the menu away under the
 * click: the entry is chosen again until the dialog shows, as a person would.
 */
async function rowDialog(driver, name, entry, title) {
  const open = async () => (await dialogTitle(driver)) === title;
  await waitFor(async () => {
    if (await open()) return true;
    if (!(await driver.executeScript(`return !!document.querySelector("dialog[open]")`))) await rowAction(driver, name, entry);
    // Each try waits long enough for a slow machine to draw the dialog; only
    // a dialog that did not come is tried again, never a failed call.
    return waitFor(open, `the dialog "${title}"`, 10000).catch((error) => {
      if (/^timed out waiting/.test(error.message)) return false;
      throw error;
    });
  }, `the dialog "${title}" of the entry "${entry}" of ${name}`);
}

/** A right-click on a row, as the web view delivers it. */
async function rightClick(driver, element) {
  await driver.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     arguments[0].dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.left + 40, clientY: r.top + r.height / 2 }));`,
    element,
  );
}

const toastText = (driver) => driver.executeScript(`return [...document.querySelectorAll(".toast")].map((t) => t.textContent).join("|")`);
// Every toast is also recorded as the page draws it (recordTexts, from the
// page's start): a toast that came and went while a loaded machine was slow to
// look is still found. A wait takes what it found, and what came before it, off the record.
const toastSeen = (driver, text) =>
  driver.executeScript(
    `const seen = (window.__texts && window.__texts.toasts) || [];
     const at = seen.findIndex((t) => t.includes(arguments[0]));
     if (at >= 0) seen.splice(0, at + 1);
     return at >= 0;`,
    text,
  );
const waitForToast = (driver, text) =>
  waitFor(async () => (await toastSeen(driver, text)) || (await toastText(driver)).includes(text), `the toast "${text}"`).catch(
    async (e) => {
      throw new Error(`${e.message}; the page reads: ${await pageText(driver)}`);
    },
  );

async function settle(driver) {
  await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))");
}

/** Both themes at 1280×800, then the light theme at 960×640 with nothing running off to the side. */
async function shootScreen(driver, name) {
  // The pointer rests where the last click was; a hovered row is not the screen's own look.
  await driver.actions().move({ x: 1, y: 1 }).perform();
  await driver.executeScript("document.activeElement?.blur?.()");
  await settle(driver);
  await shoot(driver, name);
  await driver.manage().window().setRect({ width: 960, height: 640 });
  await settle(driver);
  assert.equal(await driver.executeScript("return document.documentElement.scrollWidth <= window.innerWidth"), true, `${name} fits 960 pixels`);
  writeFileSync(join(screens, `${name}-light-960x640.png`), await driver.takeScreenshot(), "base64");
  await driver.manage().window().setRect({ width: 1280, height: 800 });
  await settle(driver);
}

const money = (cents) => {
  const whole = String(Math.trunc(Math.abs(cents) / 100)).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
  return `${cents < 0 ? "-" : ""}${whole}.${String(Math.abs(cents) % 100).padStart(2, "0")}`;
};
const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

describe("documents, trash, home, search and reminders", () => {
  let f;
  let session;
  let rows;
  let driver;
  // Which of march.pdf and its locked copy is marked the duplicate of the other.
  let twin;

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    session = await startSession(f.env);
    driver = session.driver;
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    const made = await libraryWithPdfs(driver, f.root, ["march.pdf", "april.pdf", "savings.pdf", "locked.pdf", "scan.pdf"]);
    rows = made.rows;
    copyFileSync(join(f.root, "pdfs", "scan.pdf"), join(f.root, "pdfs", "coffee receipt.pdf"));
    const receipt = await call(driver, "library_import_file", {
      source: join(f.root, "pdfs", "coffee receipt.pdf"),
      onConflict: null,
      allowDuplicate: true,
    });
    assert.equal(receipt.status, "imported", JSON.stringify(receipt));
    for (const relative of [...made.names, receipt.name]) await call(driver, "documents_read", { relative });
    const note = await call(driver, "library_new_note", { title: "Coffee plans" });
    await call(driver, "library_write_text", { relative: note, contents: "# Coffee plans\n\nTry the coffee place by the station.\n" });
    await call(driver, "reminders_create", { title: "Pay the card", dueAt: today(), documentId: null });
    // The page started before the library was chosen; it starts again on it.
    await driver.navigate().refresh();
    await waitFor(() => driver.executeScript("return !!window.quillomere && !!document.querySelector('.rail')"), "the shell");
    await driver.executeScript(WATCH);
    await recordTexts(driver, "toasts", ".toast", "[\\s\\S]+");
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("announces the reminder due today once", async () => {
    const fired = await waitFor(async () => {
      const [r] = await call(driver, "reminders_list");
      return r.fired_at;
    }, "the due reminder to be announced");
    await new Promise((r) => setTimeout(r, 500));
    const [again] = await call(driver, "reminders_list");
    assert.equal(again.fired_at, fired, "announced once, not again on the next list");
  });

  it("groups the library into folders and marks what it knows", async () => {
    await (await rail(driver, "Documents")).click();
    await waitForHeading(driver, "Documents");
    await waitFor(async () => (await pageText(driver)).includes("7 documents"), "the count of files");
    const counts = await driver.executeScript(
      `return Object.fromEntries([...document.querySelectorAll(".main__body .rows:not(.rows--places) > .row")].map((r) =>
         [r.querySelector(".row__title").textContent, r.querySelector(".badge")?.textContent ?? "0"]))`,
    );
    assert.deepEqual(counts, { "Bank statements": "3", Attachments: "0", Notes: "1", Unsorted: "3" });
    await shootScreen(driver, "documents-overview");

    // The locked PDF and the scan sit in Unsorted until they are moved.
    await (await row(driver, "Unsorted")).click();
    await waitForHeading(driver, "Unsorted");
    for (const name of ["locked.pdf", "scan.pdf"]) {
      await rowDialog(driver, name, "Move document", "What kind of document is this?");
      await (await visible(driver, `//dialog[@open]//span[@class='row__title' and text()='Bank statements']`, "the folder")).click();
      await noDialog(driver);
      await waitForToast(driver, "Moved 1 file to Bank statements.");
      // The list is read again after the move; the next row's menu is opened
      // only once that has been drawn, so the menu is not drawn away under it.
      await waitFor(async () => !(await pageText(driver)).includes(name), `${name} gone from Unsorted`);
    }
    await row(driver, "coffee receipt.pdf");
    await shootScreen(driver, "documents-unsorted");
  });

  it("sets up an account and files two statements under it", async () => {
    await (await button(driver, "All folders")).click();
    await (await row(driver, "Bank statements")).click();
    await waitForHeading(driver, "Bank statements");
    await (await button(driver, "Set up an account")).click();
    await waitForDialog(driver, "Set up an account");
    const input = (label) => visible(driver, `//dialog[@open]//label[span[@class='field__label' and text()=${lit(label)}]]//input`, label);
    await (await input("Name")).sendKeys("Everyday");
    await (await input("Currency")).sendKeys("myr");
    assert.equal(await (await input("Currency")).getAttribute("value"), "MYR");
    await (await button(driver, "Add account")).click();
    await noDialog(driver);
    // The new account is the filter; none is filed under it yet, which the list says of the account.
    await waitFor(async () => (await pageText(driver)).includes("No statements in Everyday yet"), "the empty filtered account");
    assert.equal((await pageText(driver)).includes("Nothing in bank statements yet"), false);
    await (await button(driver, "All accounts")).click();
    await waitFor(async () => (await pageText(driver)).includes("5 statements belong to no account yet"), "the warning");

    for (const name of ["march.pdf", "april.pdf"]) {
      await press(driver, `//input[@aria-label=${lit(`Select ${name}`)}]`, `the box of ${name}`);
    }
    await rightClick(driver, await row(driver, "march.pdf"));
    await (await visible(driver, `//button[@role='menuitem' and text()='Set account']`, "Set account")).click();
    await waitForDialog(driver, "Which account do these 2 belong to?");
    await (await visible(driver, `//dialog[@open]//span[@class='row__title' and text()='Everyday']`, "the account")).click();
    await waitForToast(driver, "Moved 2 statements to Everyday.");
    for (const name of ["march.pdf", "april.pdf"]) await waitForMark(driver, name, "");
    const march = await cells(driver, "march.pdf");
    assert.equal(march[2], "Everyday · MYR");
    assert.equal(await mark(driver, "savings.pdf"), "No account");
    for (const name of ["locked.pdf", "scan.pdf"]) await waitForMark(driver, name, "Unconfirmed");
    await shootScreen(driver, "documents-statements");
  });

  it("shows the locked statement proven once its password opened it", async () => {
    // The row opens the document, where the password is asked for.
    await (await row(driver, "locked.pdf")).click();
    await waitFor(async () => (await pageText(driver)).includes("This PDF is locked with a password."), "the locked notice");
    const password = await visible(
      driver,
      `//form//label[span[@class='field__label' and text()='Password']]//input[@type='password']`,
      "the password field",
    );
    const unlock = await button(driver, "Unlock");
    assert.equal(await unlock.isEnabled(), false, "nothing to send before a password is typed");

    // A wrong password says so, keeps what was typed and leaves the file locked.
    await password.sendKeys("wrong");
    await unlock.click();
    await waitFor(
      () => driver.executeScript(`return document.querySelector(".main__banner")?.textContent.includes("That password did not open it.") ?? false`),
      "the sentence for a wrong password",
    );
    assert.equal(await password.getAttribute("value"), "wrong");
    assert.ok((await pageText(driver)).includes("This PDF is locked with a password."), "still locked");
    await shootScreen(driver, "document-locked");
    await (await button(driver, "Dismiss")).click();

    // The right one, typed over the wrong one, opens it; the form goes and the figures are shown.
    await password.sendKeys(Key.BACK_SPACE.repeat("wrong".length), "secret");
    await (await button(driver, "Unlock")).click();
    await waitFor(async () => !(await pageText(driver)).includes("This PDF is locked with a password."), "the form to go once it opened");
    await waitFor(async () => (await pageText(driver)).includes("Closing balance"), "the figures read from it");
    assert.equal(await driver.executeScript(`return !!document.querySelector(".main__banner")`), false, "no sentence of failure");
    const unlocked = (await call(driver, "documents_list")).find((d) => d.path === "locked.pdf");
    assert.equal(unlocked.verified, true, JSON.stringify(unlocked));
    await (await rail(driver, "Documents")).click();
    await waitForHeading(driver, "Bank statements");
    // It is march.pdf under a password: the same figures, so one of the two is marked a twin of the other.
    twin = await waitFor(async () => {
      const listed = await call(driver, "documents_list");
      const marked = listed.find((d) => ["march.pdf", "locked.pdf"].includes(d.path) && d.duplicate_of);
      return marked && marked.duplicate_of.proven ? marked.path : null;
    }, "march.pdf and its locked copy known as twins");
    await waitForMark(driver, twin, "Duplicate");
    const lockedCells = await cells(driver, "locked.pdf");
    assert.notEqual(lockedCells[0], "—", "the statement date is read");
    assert.notEqual(lockedCells[3], "—", "the closing balance is read");
  });

  it("trashes a statement, restores it, trashes it again and deletes it for good", async () => {
    await rowAction(driver, "savings.pdf", "Delete document");
    await waitForToast(driver, "Moved savings.pdf to the trash.");
    await (await button(driver, "the trash")).click();
    await waitForHeading(driver, "Trash");
    await rightClick(driver, await row(driver, "savings.pdf"));
    await (await visible(driver, `//button[@role='menuitem' and text()='Restore document']`, "Restore")).click();
    await waitFor(async () => (await pageText(driver)).includes("Trash is empty"), "the empty trash");
    assert.ok((await call(driver, "library_list_files")).some((r) => r.path === "savings.pdf"), "savings.pdf is back");
    await shootScreen(driver, "trash-empty");

    await (await button(driver, "Documents")).click();
    await waitForHeading(driver, "Bank statements");
    await rowAction(driver, "savings.pdf", "Delete document");
    await waitFor(async () => (await call(driver, "library_trash_list")).length === 1, "savings.pdf in the trash again");
    await (await button(driver, "All folders")).click();
    await (await row(driver, "Trash")).click();
    await waitForHeading(driver, "Trash");
    await shootScreen(driver, "trash");
    await rightClick(driver, await row(driver, "savings.pdf"));
    await (await visible(driver, `//button[@role='menuitem' and text()='Delete document for good']`, "Delete for good")).click();
    await waitForDialog(driver, "Delete this document?");
    await shootScreen(driver, "trash-delete");
    await (await button(driver, "Delete everything")).click();
    await noDialog(driver);
    await waitFor(async () => (await pageText(driver)).includes("Trash is empty"), "the empty trash");
    assert.equal((await call(driver, "library_list_files")).some((r) => r.path === "savings.pdf"), false);
    assert.equal((await call(driver, "documents_list")).some((d) => d.path === "savings.pdf"), false, "its figures are gone too");
  });

  it("shows on the home cards what waits, what is due and what April cost", async () => {
    await (await rail(driver, "Home")).click();
    await waitForHeading(driver, "Quillomere");
    const card = (title) =>
      driver.executeScript(
        `const h = [...document.querySelectorAll(".home__title")].find((t) => t.textContent === arguments[0]);
         return h && h.closest(".home__card").innerText.replace(/\\s+/g, " ");`,
        title,
      );
    // What waits: the scan, which has no text to read, and the copy of march.pdf.
    const waiting = (await call(driver, "documents_list")).filter(
      (d) => d.doc_type === "bank_statement" && (!d.verified || d.duplicate_of || d.same_date_as),
    );
    assert.deepEqual(waiting.map((d) => d.path).sort(), [twin, "scan.pdf"].sort());
    await waitFor(async () => (await card("Documents to check"))?.includes("2 documents"), "the statements waiting");
    await waitFor(async () => (await card("Reminders"))?.includes("1 due Pay the card — Today"), "the due reminder");
    const april = rows.filter((r) => r.file === "april.pdf" && r.cents < 0).reduce((sum, r) => sum - r.cents, 0);
    await waitFor(async () => (await card("Your money"))?.includes(`MYR${money(april)} Spent in April 2024, one account`), "April's spending")
      .catch(async (e) => {
        throw new Error(`${e.message}; the card reads ${await card("Your money")}`);
      });
    await shootScreen(driver, "home");
  });

  it("finds transactions, documents and notes", async () => {
    const search = await visible(driver, `//input[@placeholder='Search your transactions, documents and notes…']`, "the search");
    await search.sendKeys("coffee");
    const groups = await waitFor(async () => {
      const names = await driver.executeScript(`return [...document.querySelectorAll(".searching__panel .found__name")].map((n) => n.textContent)`);
      return names.length === 3 ? names : null;
    }, "the three groups");
    assert.deepEqual(groups, ["Transactions", "Documents", "Notes"]);
    const text = await driver.executeScript(`return document.querySelector(".searching__panel").innerText`);
    assert.ok(text.includes("Coffee Shop Lisbon"), text);
    assert.ok(text.includes("coffee receipt.pdf"), text);
    assert.ok(text.includes("coffee-plans.md"), text);
    await shootScreen(driver, "search");
    await (await button(driver, "Clear")).click();
  });

  it("sets a reminder, marks one done and deletes one", async () => {
    await (await rail(driver, "Reminders")).click();
    await waitForHeading(driver, "Reminders");
    await row(driver, "Pay the card");
    await shootScreen(driver, "reminders");
    await (await button(driver, "New reminder")).click();
    await waitForDialog(driver, "New reminder");
    const what = await visible(driver, `//dialog[@open]//input[@placeholder='Renew car insurance']`, "the title field");
    await what.sendKeys("Renew car insurance");
    const when = await visible(driver, `//dialog[@open]//input[@type='date']`, "the day field");
    await driver.executeScript(
      `const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
       set.call(arguments[0], "2999-03-01"); arguments[0].dispatchEvent(new Event("input", { bubbles: true }));`,
      when,
    );
    await shootScreen(driver, "reminders-new");
    await (await button(driver, "Add reminder")).click();
    await noDialog(driver);
    await row(driver, "Renew car insurance");
    const listed = await call(driver, "reminders_list");
    assert.deepEqual(listed.map((r) => [r.title, r.due_at]), [["Pay the card", today()], ["Renew car insurance", "2999-03-01T09:00"]]);

    await press(driver, `//div[contains(@class,'row')][.//span[text()='Pay the card']]//button[text()='Done']`, "Done");
    await waitFor(async () => !(await pageText(driver)).includes("Pay the card"), "the done reminder to go");
    await press(driver, `//span[@class='row__actions']//button[text()='Delete']`, "Delete");
    await waitForDialog(driver, "Delete this reminder?");
    await (await visible(driver, `//dialog[@open]//button[text()='Delete']`, "the dialog's Delete")).click();
    await waitFor(async () => (await pageText(driver)).includes("Nothing due"), "the empty list");
    assert.deepEqual(await call(driver, "reminders_list"), []);
    assert.deepEqual(await problems(driver), []);
  });
});
