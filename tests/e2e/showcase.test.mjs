// End to end: the components showcase of the test build in the real window,
// in the light and the dark theme. Each theme gets a screenshot, an axe-core
// check (no violation of impact serious or critical) and a console that stays
// free of errors and security-policy violations; the dialog and a row's menu
// are driven by keys in the real engine.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { WATCH, axeViolations, problems, screens } from "./page_checks.mjs";
import { folders, startSession, waitFor } from "./session.mjs";



// Loads the showcase with the theme preference stored as the page keeps it.
async function showShowcase(driver, theme) {
  await driver.executeScript(
    `localStorage.setItem("quillomere.theme", arguments[0]);
     window.location.hash = "#components";`,
    theme,
  );
  await driver.navigate().refresh();
  await waitFor(
    async () =>
      (await driver.executeScript(
        `const h = document.querySelector(".main__header h1");
         return document.readyState === "complete" && h && h.textContent === "Components";`,
      )) === true,
    `the showcase in the ${theme} theme`,
  );
  await driver.executeScript(WATCH);
}

describe("the components showcase", () => {
  let f;
  let session;

  before(async () => {
    f = folders();
    session = await startSession(f.env);
    mkdirSync(screens, { recursive: true });
  });

  after(async () => {
    await session?.stop();
    rmSync(f.root, { recursive: true, force: true });
  });

  for (const theme of ["light", "dark"]) {
    it(`shows every example in the ${theme} theme, readable and without errors`, async () => {
      const { driver } = session;
      await driver.manage().window().setRect({ width: 1280, height: 800 });
      await showShowcase(driver, theme);
      const look = await driver.executeScript(`
        return {
          attribute: document.documentElement.getAttribute("data-theme"),
          background: getComputedStyle(document.body).backgroundColor,
          sections: [...document.querySelectorAll(".section__title")].map((h) => h.textContent),
          pageScrolls: document.documentElement.scrollHeight > window.innerHeight,
        };`);
      assert.equal(look.attribute, theme);
      assert.equal(look.background, theme === "light" ? "rgb(250, 247, 242)" : "rgb(25, 21, 18)");
      assert.deepEqual(look.sections, [
        "Type",
        "Buttons",
        "Inputs",
        "Hint",
        "Badges",
        "Rows",
        "Notices",
        "Empty state",
        "Toasts",
        "Dialog and progress",
      ]);
      assert.equal(look.pageScrolls, false, "the page itself never scrolls; the main body does");
      writeFileSync(join(screens, `showcase-${theme}.png`), await driver.takeScreenshot(), "base64");
      assert.deepEqual(await axeViolations(driver), []);
      assert.deepEqual(await problems(driver), []);
    });
  }

  it("follows the system's scheme when the preference is system", async () => {
    const { driver } = session;
    await showShowcase(driver, "system");
    const state = await driver.executeScript(`
      return {
        attribute: document.documentElement.getAttribute("data-theme"),
        dark: matchMedia("(prefers-color-scheme: dark)").matches,
        background: getComputedStyle(document.body).backgroundColor,
        stored: localStorage.getItem("quillomere.theme"),
      };`);
    assert.equal(state.attribute, null);
    assert.equal(state.stored, "system");
    assert.equal(state.background, state.dark ? "rgb(25, 21, 18)" : "rgb(250, 247, 242)");
  });

  it("opens the example dialog modally, closes it on Escape and gives focus back", async () => {
    const { driver } = session;
    await showShowcase(driver, "light");
    const opener = await driver.findElement({ xpath: "//button[normalize-space()='Open dialog']" });
    await opener.click();
    await waitFor(() => driver.executeScript("return document.querySelector('dialog.dialog').open"), "the dialog to open");
    const state = await driver.executeScript(`
      const d = document.querySelector("dialog.dialog");
      const r = d.getBoundingClientRect();
      return { modal: d.matches(":modal"), left: r.left, railWidth: parseFloat(getComputedStyle(document.documentElement).fontSize) * 11.875 };`);
    assert.equal(state.modal, true);
    assert.ok(state.left >= state.railWidth, "the dialog stands right of the rail's place");
    writeFileSync(join(screens, "showcase-dialog-light.png"), await driver.takeScreenshot(), "base64");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(
      () => driver.executeScript("return !document.querySelector('dialog.dialog').open"),
      "the dialog to close",
    );
    assert.equal(
      await driver.executeScript("return document.activeElement.textContent"),
      "Open dialog",
      "focus went back to the button that opened it",
    );
    assert.deepEqual(await problems(driver), []);
  });

  it("walks a row's menu by keys and closes it with Escape onto its button", async () => {
    const { driver } = session;
    await showShowcase(driver, "dark");
    const menuButton = await waitFor(
      async () => (await driver.findElements({ css: ".row .menu button[aria-label='Actions']" }))[0],
      "the row's menu button",
    );
    await driver.executeScript("arguments[0].focus()", menuButton);
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    const focused = () => driver.executeScript("return document.activeElement.textContent");
    await waitFor(async () => (await focused()) === "Reread document", "the first entry to take focus");
    await driver.actions().sendKeys(Key.END).perform();
    await waitFor(async () => (await focused()) === "Delete document", "End to reach the last entry");
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    await waitFor(async () => (await focused()) === "Reread document", "Down to wrap to the first entry");
    await driver.actions().sendKeys("s").perform();
    await waitFor(async () => (await focused()) === "Show file in folder", "a typed letter to reach its entry");
    writeFileSync(join(screens, "showcase-menu-dark.png"), await driver.takeScreenshot(), "base64");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(
      async () => (await driver.executeScript("return document.querySelector('[role=menu]')")) === null,
      "Escape to close the menu",
    );
    assert.equal(await driver.executeScript("return document.activeElement.getAttribute('aria-label')"), "Actions");
    assert.deepEqual(await axeViolations(driver), []);
    assert.deepEqual(await problems(driver), []);
  });

  it("lays out at 960 by 640 without the page scrolling", async () => {
    const { driver } = session;
    await driver.manage().window().setRect({ width: 960, height: 640 });
    await showShowcase(driver, "light");
    assert.equal(
      await driver.executeScript("return document.documentElement.scrollWidth <= window.innerWidth"),
      true,
    );
    writeFileSync(join(screens, "showcase-light-960x640.png"), await driver.takeScreenshot(), "base64");
    await driver.manage().window().setRect({ width: 1280, height: 800 });
  });
});
