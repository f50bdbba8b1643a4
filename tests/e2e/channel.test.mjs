// End to end: the command channel between the page and the core. Every reply
// reaches the page as text it parses itself; a reply over a megabyte is left
// by the window under a one-time path of its own origin and fetched from
// there. Values must arrive whole and unchanged whichever road they take.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { call, folders, invoke, startSession } from "./session.mjs";

// Every kind of JSON value, as the core would write it: nesting, texts beyond
// the Basic Multilingual Plane and escapes, the largest integers a page number
// holds exactly, and 64-bit ids, which the core sends as texts.
const KINDS = String.raw`{"nested":{"list":[0,-1,2.5,-0.125,1e300,true,false,null,"",[],{}],"deep":[[[[{"a":[{"b":null}]}]]]]},"unicode":"café € 日本語 𝄞 😀 ﷽","escapes":"quote \" backslash \\ tab \t newline \n nul \u0000 bell \u0007 \u00e9\ud834\udd1e","largest":9007199254740991,"smallest":-9007199254740991,"id":"9223372036854775807","amount":123456789012,"empty":{},"none":[]}`;

// In the page: records the paths the page fetches.
const WATCH_FETCHES = `
  if (!window.__fetched) {
    window.__fetched = [];
    const original = window.fetch.bind(window);
    window.fetch = (input, init) => {
      window.__fetched.push(String(input));
      return original(input, init);
    };
  }
  window.__fetched.length = 0;`;

function fetched(driver) {
  return driver.executeScript("return window.__fetched.slice()");
}

describe("the command channel", () => {
  let f;
  let session;

  before(async () => {
    f = folders();
    session = await startSession(f.env);
    // Megabytes go out as arguments and come back as replies: slow in a checked build on a busy machine.
    await session.driver.manage().setTimeouts({ script: 180000 });
    const library = join(f.root, "library");
    mkdirSync(library);
    await call(session.driver, "library_choose_root", { path: library });
  });

  after(async () => {
    await session?.stop();
    rmSync(f.root, { recursive: true, force: true });
  });

  it("hands a small reply of every kind of value over whole, without a fetch", async () => {
    const { driver } = session;
    await driver.executeScript(WATCH_FETCHES);
    assert.deepEqual(await invoke(driver, "automation_reply", { text: KINDS }), { ok: true, value: JSON.parse(KINDS) });
    assert.deepEqual(await fetched(driver), []);
    // In the page, the exact texts and numbers (WebDriver's own trip aside).
    const checks = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.quillomere.invoke("automation_reply", { text: arguments[0] }).then((v) => done({
         largest: v.largest === Number.MAX_SAFE_INTEGER,
         smallest: v.smallest === Number.MIN_SAFE_INTEGER,
         id: v.id === "9223372036854775807",
         nul: v.escapes.includes("nul \\u0000 bell \\u0007"),
         clef: v.unicode.includes("\\u{1D11E}") && v.escapes.endsWith("\\u00e9\\u{1D11E}"),
       }), (e) => done(String(e)));`,
      KINDS,
    );
    assert.deepEqual(checks, { largest: true, smallest: true, id: true, nul: true, clef: true });
  });

  it("fetches a reply of several megabytes once, whole, with every kind of value", async () => {
    const { driver } = session;
    await driver.executeScript(WATCH_FETCHES);
    // Multibyte characters all along, so the text's pieces split characters.
    const padded = `{"kinds":${KINDS},"pad":"${"é😀€a".repeat(400000)}"}`;
    const answer = await driver.executeAsyncScript(
      `const [text, done] = arguments;
       window.quillomere.invoke("automation_reply", { text }).then(
         (v) => done({ same: JSON.stringify(v) === JSON.stringify(JSON.parse(text)), kinds: v.kinds, length: v.pad.length }),
         (e) => done({ error: String(e) }));`,
      padded,
    );
    assert.equal(answer.error, undefined);
    assert.equal(answer.same, true);
    assert.deepEqual(answer.kinds, JSON.parse(KINDS));
    assert.equal(answer.length, "é😀€a".length * 400000);
    const paths = await fetched(driver);
    assert.equal(paths.length, 1);
    assert.match(paths[0], /^\/reply\/[0-9a-f-]{36}$/);
    // Left for one reading only.
    const again = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       fetch(arguments[0]).then((r) => done(r.ok ? "read again" : "status " + r.status), () => done("refused"));`,
      paths[0],
    );
    assert.equal(again, "refused");
  });

  it("hands a list of several megabytes of records over whole, keys in their order", async () => {
    const { driver } = session;
    await driver.executeScript(WATCH_FETCHES);
    const kinds = JSON.parse(KINDS);
    const record = (i) => ({ id: `t-${i}`, ...kinds, amount: i * 7919, tags: i % 3 ? [] : ["a", { b: i }] });
    const same = JSON.stringify(Array.from({ length: 9000 }, (_, i) => record(i)));
    // One record with its keys in another order: the list goes as it is.
    const mixed = JSON.stringify(Array.from({ length: 9000 }, (_, i) => (i === 4321 ? { amount: 1, id: "odd" } : record(i))));
    for (const text of [same, mixed]) {
      assert.ok(text.length > 3_000_000, `the list holds ${text.length} characters`);
      const answer = await driver.executeAsyncScript(
        `const [text, done] = arguments;
         // What the window left to be fetched begins with its form.
         const fetchNow = window.fetch;
         let form = null;
         window.fetch = async (...args) => {
           const response = await fetchNow(...args);
           form = (await response.clone().text()).slice(0, 19);
           return response;
         };
         window.quillomere.invoke("automation_reply", { text }).then(
           (v) => done({ same: JSON.stringify(v) === text, array: Array.isArray(v), length: v.length, form }),
           (e) => done({ error: String(e) })).finally(() => { window.fetch = fetchNow; });`,
        text,
      );
      const form = text === same ? '{"ok":true,"table":' : '{"ok":true,"value":';
      assert.deepEqual(answer, { same: true, array: true, length: 9000, form });
    }
    assert.equal((await fetched(driver)).filter((p) => p.startsWith("/reply/")).length, 2);
  });

  it("hands a long list read again over as the rows that changed, the page's records the same", async () => {
    const { driver } = session;
    const kinds = JSON.parse(KINDS);
    const list = (changed) =>
      JSON.stringify(Array.from({ length: 9000 }, (_, i) => ({ id: `t-${i}`, ...kinds, amount: i === changed ? -1 : i })));
    const answers = await driver.executeAsyncScript(
      `const [texts, done] = arguments;
       const fetchNow = window.fetch;
       let fetched = null;
       window.fetch = async (...args) => {
         const response = await fetchNow(...args);
         fetched = await response.clone().text();
         return response;
       };
       (async () => {
         const out = [];
         for (const text of texts) {
           fetched = null;
           const v = await window.quillomere.invoke("automation_reply", { text });
           const table = JSON.parse(fetched).table;
           out.push({ same: JSON.stringify(v) === text, bytes: fetched.length, written: table.rows.filter(Array.isArray).length, held: "held" in table });
         }
         return out;
       })().then(done, (e) => done({ error: String(e) })).finally(() => { window.fetch = fetchNow; });`,
      [list(-1), list(4321), list(4321)],
    );
    assert.equal(answers.error, undefined, answers.error);
    assert.deepEqual(
      answers.map(({ same, written, held }) => ({ same, written, held })),
      [
        { same: true, written: 9000, held: false },
        { same: true, written: 1, held: true },
        { same: true, written: 0, held: true },
      ],
    );
    assert.ok(answers[1].bytes * 10 < answers[0].bytes, `the list read again crossed as ${answers[1].bytes} of ${answers[0].bytes} characters`);
  });

  it("reads a note of several megabytes back whole through a core command", async () => {
    const { driver } = session;
    await driver.executeScript(WATCH_FETCHES);
    const answer = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const line = "Ünïcödé line with € and 😀 and \\"quotes\\" and \\\\ backslashes\\n";
       const contents = Array.from({ length: 40000 }, (_, i) => i + " " + line).join("");
       (async () => {
         await window.quillomere.invoke("library_write_text", { relative: "big.md", contents });
         const read = await window.quillomere.invoke("library_read_text", { relative: "big.md" });
         return { same: read === contents, bytes: new TextEncoder().encode(contents).length };
       })().then(done, (e) => done({ error: String(e) }));`,
    );
    assert.equal(answer.error, undefined);
    assert.equal(answer.same, true);
    assert.ok(answer.bytes > 2_500_000, `the note holds ${answer.bytes} bytes`);
    assert.equal((await fetched(driver)).filter((p) => p.startsWith("/reply/")).length, 1);
  });

  it("rejects with the core's sentence as it was", async () => {
    const { driver } = session;
    const refused = await invoke(driver, "library_read_text", { relative: "../outside.md" });
    assert.equal(refused.ok, false);
    assert.equal(typeof refused.error, "string");
    assert.notEqual(refused.error, "");
    assert.deepEqual(await invoke(driver, "no_such_command"), { ok: false, error: "Command no_such_command not found" });
  });
});
