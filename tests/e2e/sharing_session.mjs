// What the Sharing window tests share: the official MCP SDK's client, which
// starts the real `quillomere --mcp`, and a window on a library of two proven
// statements under the account "Current", with both known AI apps counted as
// installed (their settings folders exist in the run's private HOME and XDG
// folders).
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { screens, WATCH } from "./page_checks.mjs";
import { folders, provenStatementsUnderAccount, startSession, waitFor } from "./session.mjs";

// The SDK is installed once, for the MCP client tests beside this folder.
const sdk = join(dirname(fileURLToPath(import.meta.url)), "../mcp/sdk-client/node_modules/@modelcontextprotocol/sdk");
assert.ok(existsSync(sdk), `the MCP SDK is installed in ${sdk} (npm ci in tests/mcp/sdk-client)`);
export const { Client } = await import(pathToFileURL(join(sdk, "dist/esm/client/index.js")).href);
export const { StdioClientTransport } = await import(pathToFileURL(join(sdk, "dist/esm/client/stdio.js")).href);

// Answers {f, session} once the page has loaded again on the shell and watches
// its console; `prepare` runs with the driver before that reload.
export async function sharingSession(prepare = async () => {}) {
  const f = folders();
  mkdirSync(join(f.env.XDG_CONFIG_HOME, "Claude"), { recursive: true });
  mkdirSync(join(f.env.HOME, ".codex"), { recursive: true });
  mkdirSync(screens, { recursive: true });
  const session = await startSession(f.env);
  const { driver } = session;
  await driver.manage().window().setRect({ width: 1280, height: 800 });
  await provenStatementsUnderAccount(driver, f.root);
  await prepare(driver);
  // The library was chosen behind the page's back: a fresh page starts on the shell.
  // The driver's own refresh waits for the new page, so no script runs into the unloading one.
  await driver.navigate().refresh();
  await waitFor(
    () => driver.executeScript(`return document.readyState === "complete" && !!document.querySelector("nav.rail")`),
    "the shell after reloading",
  );
  await driver.executeScript(WATCH);
  return { f, session };
}

// The first shown element matching an XPath, waited for.
export async function shown(driver, xpath, what) {
  return waitFor(async () => {
    for (const e of await driver.findElements({ xpath })) if (await e.isDisplayed()) return e;
    return null;
  }, what);
}
