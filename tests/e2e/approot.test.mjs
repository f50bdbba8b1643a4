// End to end: the road from nothing to a protected library in the real
// window. On a fresh data folder: the first run, the library folder chosen
// through the dialog (answered by the test build's dialog seam), two
// statements added, a dropped batch asking about its duplicate, the records
// protected with a suggested passphrase typed back, the recovery key shown
// once, then locking, a wrong passphrase with its sentence and wait, and the
// right one opening the home view. Each screen is shot in both themes and
// checked with axe-core; the console stays free of errors.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { button, problems, screens, shoot, waitForHeading, WATCH } from "./page_checks.mjs";
import { folders, invoke, makePdfs, recordedTexts, recordTexts, startSession, waitFor } from "./session.mjs";

async function field(driver, label) {
  return waitFor(async () => {
    const found = await driver.findElements({
      xpath: `//label[span[@class='field__label' and normalize-space()=${JSON.stringify(label)}]]//input`,
    });
    return found[0] ?? null;
  }, `the field "${label}"`);
}

async function answerDialog(driver, value) {
  const r = await invoke(driver, "automation_dialog_answer", { value });
  assert.equal(r.ok, true, JSON.stringify(r));
}

describe("from the first run to a protected library", () => {
  let f;
  let session;
  let pdfs;

  before(async () => {
    f = folders();
    pdfs = join(f.root, "pdfs");
    mkdirSync(pdfs, { recursive: true });
    makePdfs(pdfs);
    mkdirSync(join(f.root, "records"), { recursive: true });
    mkdirSync(screens, { recursive: true });
    session = await startSession(f.env);
    await session.driver.manage().window().setRect({ width: 1280, height: 800 });
    await session.driver.executeScript(WATCH);
  });

  after(async () => {
    await session?.stop();
    // The window's shader cache may still be written as the process ends.
    rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("walks the first run, protects the records, locks and unlocks", async () => {
    const { driver } = session;

    // Step 1: the folder, chosen through the dialog.
    await waitForHeading(driver, "Where should your documents live?");
    await shoot(driver, "firstrun-folder");
    await answerDialog(driver, join(f.root, "records"));
    await (await button(driver, "Choose a different folder")).click();
    const library = join(f.root, "records", "Quillomere");
    await waitFor(
      async () => (await driver.executeScript(`return document.querySelector(".opening__path").textContent`)) === library,
      "the chosen folder to show",
    );
    await (await button(driver, "Use this folder")).click();

    // Step 2: two statements picked, then a drop with one of them again.
    await waitForHeading(driver, "Add your first documents");
    await shoot(driver, "firstrun-documents");
    await answerDialog(driver, [join(pdfs, "march.pdf"), join(pdfs, "april.pdf")]);
    await (await button(driver, "Choose documents")).click();
    await button(driver, "Continue");
    const listed = await invoke(driver, "library_list_files");
    assert.equal(listed.ok, true, JSON.stringify(listed));
    assert.deepEqual(listed.value.map((r) => r.path).sort(), ["april.pdf", "march.pdf"]);

    const dropped = await invoke(driver, "automation_emit_drop", {
      paths: [join(pdfs, "savings.pdf"), join(pdfs, "march.pdf")],
    });
    assert.equal(dropped.ok, true, JSON.stringify(dropped));
    await waitFor(
      () => driver.executeScript(`const d = document.querySelector("dialog[open] .dialog__title"); return d && d.textContent;`),
      "the duplicate question",
    ).then((title) => assert.equal(title, "You already have this file"));
    await shoot(driver, "import-duplicate");
    await (await button(driver, "Skip")).click();
    await waitFor(() => driver.executeScript(`return !document.querySelector("dialog[open]")`), "the question to close");
    const after = await invoke(driver, "library_list_files");
    assert.deepEqual(after.value.map((r) => r.path).sort(), ["april.pdf", "march.pdf", "savings.pdf"]);

    // Step 3: a suggested passphrase, typed back.
    await (await button(driver, "Continue")).click();
    await waitForHeading(driver, "Set a passphrase");
    const passphrase = await waitFor(async () => {
      const text = await driver.executeScript(`return document.querySelector(".vault__phrase").textContent`);
      return text && text !== "…" ? text : null;
    }, "a suggested passphrase");
    // Five words joined by "-"; four words of the list hold a hyphen of their own (drop-down, felt-tip,
    // t-shirt, yo-yo), so the five can read as up to ten parts.
    assert.match(passphrase, /^[a-z]+(-[a-z]+){4,9}$/);
    await (await field(driver, "Type it back")).sendKeys(passphrase);
    await driver.findElement({ css: ".vault__confirm input" }).click();
    await shoot(driver, "passphrase-setup");
    await (await button(driver, "Encrypt my records")).click();
    await waitForHeading(driver, "Save your recovery key");
    const recovery = await driver.executeScript(`return document.querySelector(".vault__phrase").textContent`);
    assert.match(recovery, /^([0-9A-HJKMNP-TV-Z]{5}-){10}[0-9A-HJKMNP-TV-Z]{2}$/);
    const page = await driver.executeScript(
      `return document.body.innerText + [...document.querySelectorAll("input")].map((i) => i.value).join(" ")`,
    );
    assert.ok(!page.includes(passphrase), "the passphrase is gone from the page once the vault took it");
    await shoot(driver, "recovery-key");
    await (await button(driver, "I have saved it")).click();
    await waitForHeading(driver, "Quillomere");
    await shoot(driver, "home");
    const shown = await driver.executeScript(`return document.body.innerText`);
    assert.ok(!shown.includes(recovery), "the recovery key is shown once only");

    // Locked: the unlock screen takes the window.
    assert.equal((await invoke(driver, "vault_lock")).ok, true);
    await waitForHeading(driver, "Quillomere is locked");
    assert.equal(await (await button(driver, "Unlock")).isEnabled(), false, "no try with an empty field");
    await shoot(driver, "unlock");

    const input = await field(driver, "Passphrase");
    // Every label the button is drawn with, recorded as drawn, so a slow
    // machine cannot miss one between two looks.
    await recordTexts(driver, "unlock", ".opening__actions .button--primary", "^(Opening…|Wait \\d+s|Unlock)$");
    // The first wrong try waits a second counted in whole seconds, so on a
    // loaded machine it can be over before the page asks for it. Each further
    // try doubles the wait: try again until the page shows one.
    let wait = null;
    for (let tries = 1; !wait; tries++) {
      assert.ok(tries <= 4, "a wrong try was followed by a wait the page showed");
      const before = (await recordedTexts(driver, "unlock")).length;
      await input.sendKeys(Key.END, ...Array(30).fill(Key.BACK_SPACE), "not the passphrase", Key.ENTER);
      // Deriving the key is slow in the sanitised build on a loaded machine.
      const after = await waitFor(
        async () => {
          const seen = (await recordedTexts(driver, "unlock")).slice(before);
          return seen[0] === "Opening…" && seen.length > 1 ? seen : null;
        },
        "the answer to a wrong passphrase",
        60000,
      );
      if (after[1] !== "Unlock") wait = after[1];
    }
    assert.match(wait, /^Wait \d+s$/);
    assert.ok((await driver.executeScript(`return document.body.innerText`)).includes("That passphrase does not open this vault."));
    await shoot(driver, "unlock-wrong");
    await button(driver, "Unlock");

    await input.sendKeys(Key.END, ...Array(30).fill(Key.BACK_SPACE));
    assert.equal(await input.getAttribute("value"), "");
    await input.sendKeys(passphrase, Key.ENTER);
    await waitForHeading(driver, "Quillomere").catch(async (e) => {
      writeFileSync(join(screens, "unlock-failed.png"), await driver.takeScreenshot(), "base64");
      throw new Error(`${e.message}; the page reads: ${await driver.executeScript("return document.body.innerText")}`);
    });
    const state = await invoke(driver, "vault_state");
    assert.equal(state.value.protected, true);
    assert.equal(state.value.unlocked, true);
    assert.deepEqual(await problems(driver), []);
  });

  it("imports fifty dropped files one at a time and asks about a taken name", async () => {
    const { driver } = session;
    // Fifty files of distinct content (a comment after the end of the PDF),
    // and another april.pdf whose name the library already holds.
    const batch = join(f.root, "batch");
    mkdirSync(batch, { recursive: true });
    const scan = readFileSync(join(pdfs, "scan.pdf"));
    const paths = [];
    for (let i = 1; i <= 50; i++) {
      const path = join(batch, `page-${String(i).padStart(2, "0")}.pdf`);
      writeFileSync(path, Buffer.concat([scan, Buffer.from(`\n% copy ${i}\n`)]));
      paths.push(path);
    }
    const other = join(f.root, "other");
    mkdirSync(other, { recursive: true });
    writeFileSync(join(other, "april.pdf"), Buffer.concat([scan, Buffer.from("\n% another april\n")]));
    paths.push(join(other, "april.pdf"));

    // Every progress text the page draws, recorded as it is drawn.
    await driver.executeScript(`
      window.__progress = [];
      new MutationObserver(() => {
        for (const t of document.querySelectorAll(".toast")) {
          const m = /Adding (\\d+) of 51…/.exec(t.textContent);
          if (m && window.__progress[window.__progress.length - 1] !== Number(m[1])) window.__progress.push(Number(m[1]));
        }
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    await recordTexts(driver, "summary", ".toast", "Added 50 files\\.");
    assert.equal((await invoke(driver, "automation_emit_drop", { paths })).ok, true);
    // The summary stays six seconds: recorded as drawn, not polled for.
    await waitFor(
      async () => (await recordedTexts(driver, "summary")).length > 0,
      "the summary of the dropped batch",
      180000,
    );
    const seen = await driver.executeScript("return window.__progress");
    // A frame may draw two counts at once, so a number can be skipped, never repeated or reversed.
    assert.equal(seen[0], 0);
    assert.ok(seen.length > 40, `progress was drawn as the batch went: ${seen.join(", ")}`);
    assert.ok(
      seen.every((n, i) => i === 0 || n > seen[i - 1]),
      `progress counted up one file after another: ${seen.join(", ")}`,
    );

    const title = await waitFor(
      () => driver.executeScript(`const d = document.querySelector("dialog[open] .dialog__title"); return d && d.textContent;`),
      "the question about the taken name",
    );
    assert.equal(title, "That file is already in your library");
    await shoot(driver, "import-conflict");
    await (await button(driver, "Keep both")).click();
    await waitFor(async () => {
      const listed = await invoke(driver, "library_list_files");
      return listed.ok && listed.value.some((r) => r.path === "april (2).pdf") && listed.value.length === 54;
    }, "the second april.pdf under a numbered name");
    await shoot(driver, "import-summary");

    // The smaller window: nothing runs off to the side.
    await driver.manage().window().setRect({ width: 960, height: 640 });
    await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))");
    assert.equal(await driver.executeScript("return document.documentElement.scrollWidth <= window.innerWidth"), true);
    writeFileSync(join(screens, "home-light-960x640.png"), await driver.takeScreenshot(), "base64");
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    assert.deepEqual(await problems(driver), []);
  });
});
