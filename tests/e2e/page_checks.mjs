// Checks every screen test makes of the page in the real window: a watch on
// console errors, uncaught failures and security-policy violations, and
// axe-core (injected into the page) reporting violations of impact serious or
// critical.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { waitFor } from "./session.mjs";

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Screenshots of the screens go beside the run's window screenshot:
// build/e2e/screens/<screen>-<theme>.png.
export const screens = join(dirname(process.env.QUILLOMERE_SCREENSHOT ?? process.env.QUILLOMERE_BINARY), "screens");

// Installed after a page load; a new load starts a fresh page without it.
export const WATCH = `
  window.__problems = [];
  const original = console.error.bind(console);
  console.error = (...args) => { window.__problems.push("console.error: " + args.map(String).join(" ")); original(...args); };
  window.addEventListener("error", (e) => window.__problems.push("error: " + e.message));
  window.addEventListener("unhandledrejection", (e) => window.__problems.push("unhandled rejection: " + String(e.reason)));
  document.addEventListener("securitypolicyviolation", (e) => window.__problems.push("policy: " + e.violatedDirective + " " + e.blockedURI));
`;

// Loads the page again and waits for the shell, with the watch installed anew:
// a page that asked for the library before the test chose one asks again.
export async function reloadShell(driver) {
  await driver.navigate().refresh();
  await waitFor(() => driver.executeScript(`return !!document.querySelector(".nav-item") && !!window.quillomereTest`), "the shell");
  await driver.executeScript(WATCH);
}

export function problems(driver) {
  return driver.executeScript("return window.__problems");
}

export async function axeViolations(driver) {
  await driver.executeScript("if (!window.axe) { " + axeSource + " }");
  const violations = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    axe.run(document, { resultTypes: ["violations"] }).then(
      (r) => done(r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ")) }))),
      (e) => done([{ id: "axe failed", impact: "critical", nodes: [String(e)] }]));`);
  return violations.filter((v) => v.impact === "serious" || v.impact === "critical");
}

// Shoots the screen in the light and the dark theme (the attribute the theme
// preference sets) and checks each with axe-core; the theme returns to light.
export async function shoot(driver, screen) {
  for (const theme of ["light", "dark"]) {
    await driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
    await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))");
    writeFileSync(join(screens, `${screen}-${theme}.png`), await driver.takeScreenshot(), "base64");
    assert.deepEqual(await axeViolations(driver), [], `${screen} in the ${theme} theme`);
  }
  await driver.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
}

const heading = (driver) =>
  driver.executeScript(`const h = document.querySelector("h1"); return h ? h.textContent : null;`);

export const waitForHeading = (driver, text) =>
  waitFor(async () => (await heading(driver)) === text, `the heading "${text}"`);

// The first displayed element an XPath finds, waited for.
export function visible(driver, xpath, what) {
  return waitFor(async () => {
    for (const e of await driver.findElements({ xpath })) if (await e.isDisplayed()) return e;
    return null;
  }, what);
}

// Clicks the button reading `text` once one is shown and enabled.
export async function clickButton(driver, text) {
  await waitFor(async () => {
    const found = await driver.findElements({ xpath: `//button[normalize-space()=${JSON.stringify(text)}]` });
    for (const b of found)
      if ((await b.isDisplayed()) && (await b.isEnabled())) {
        await b.click();
        return true;
      }
    return false;
  }, `a click on the button "${text}"`);
}

const lit = (text) => JSON.stringify(text);

// The displayed button whose text is exactly `text`, below the XPath `within` when given.
export const button = (driver, text, within = "") =>
  visible(driver, `${within}//button[normalize-space()=${lit(text)}]`, `the button "${text}"`);
// The rail's entry of that name.
export const rail = (driver, text) =>
  visible(driver, `//nav[@class='rail']//button[span[@class='nav-item__text' and text()=${lit(text)}]]`, `the rail entry ${text}`);
// The list row whose title is exactly `title`.
export const row = (driver, title) =>
  visible(
    driver,
    `//div[contains(concat(' ', @class, ' '), ' row ')][.//span[contains(@class,'row__title') and normalize-space()=${lit(title)}]]`,
    `the row "${title}"`,
  );

export const settle = (driver) =>
  driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))");

// Shoots the screen in both themes at 1280×800 and again at 960×640, where
// nothing may run off to the side, each checked with axe-core. The page is
// shot from its top, or from the element `at` names.
export async function shootScreen(driver, screen, at = null) {
  // No colour is caught half way through its change to the other theme.
  await driver.executeScript(`document.documentElement.style.setProperty("--duration", "0s")`);
  for (const [width, height, name] of [[1280, 800, screen], [960, 640, `${screen}-960x640`]]) {
    await driver.manage().window().setRect({ width, height });
    // A dialog is shot where it stands.
    await driver.executeScript(
      `if (document.querySelector("dialog[open]")) return;
       document.querySelectorAll(".main, .main__body").forEach((e) => (e.scrollTop = 0));
       if (arguments[0]) document.querySelector(arguments[0]).scrollIntoView({ block: "start" });`,
      at,
    );
    // The pointer rests in a corner, so no line is shot lit by hovering.
    await driver.actions().move({ x: 1, y: 1 }).perform();
    await settle(driver);
    assert.equal(await driver.executeScript("return document.documentElement.scrollWidth <= window.innerWidth"), true, `${name} fits its width`);
    await shoot(driver, name);
  }
  await driver.manage().window().setRect({ width: 1280, height: 800 });
  await driver.executeScript(`document.documentElement.style.removeProperty("--duration")`);
  await settle(driver);
}

/**
 * Every element matching `selector` whose text is cut (wider than its box) and
 * that carries no title holding its whole text: what a person cannot read.
 */
export const unreadable = (driver, selector) =>
  driver.executeScript(
    `return [...document.querySelectorAll(arguments[0])]
       .filter((e) => e.scrollWidth > e.clientWidth + 1)
       .filter((e) => { const t = (e.closest("[title]") || e).getAttribute("title") || ""; return !t.includes(e.textContent.trim()); })
       .map((e) => e.textContent);`,
    selector,
  );

/**
 * Every element matching `selector` whose text is cut at its edge, whether
 * or not a title carries it whole: a mark that must be read where it stands.
 */
export const cutTexts = (driver, selector) =>
  driver.executeScript(
    `return [...document.querySelectorAll(arguments[0])].filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent);`,
    selector,
  );

export const bodyText = (driver) => driver.executeScript("return document.querySelector('.main').innerText");
export async function waitForText(driver, text) {
  try {
    await waitFor(async () => (await bodyText(driver)).includes(text), `the text "${text}"`);
  } catch (error) {
    // What the page showed instead says most about why.
    throw new Error(`${error.message}; the page showed: ${await bodyText(driver).catch(() => "nothing")}`);
  }
}
