// End to end: the ledger through the page's own command channel in the real
// window. Two statements made by the tests' PDF builder are imported and read;
// an account gives them a currency; a category and a rule previewed first file
// the rows, and the rows are read back through the rule and category lists.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { call, folders, invoke, libraryWithPdfs, startSession } from "./session.mjs";


describe("the ledger", () => {
  let f;
  let session;
  let rows;
  const statements = {};

  before(async () => {
    f = folders();
    session = await startSession(f.env);
    const { driver } = session;
    const made = await libraryWithPdfs(driver, f.root, ["march.pdf", "april.pdf"]);
    rows = made.rows;
    const names = made.names;
    // Read now rather than through the queue, so a statement that is not
    // proven says why.
    for (const relative of names) {
      const filed = await call(driver, "documents_read", { relative });
      assert.equal(filed.doc_type, "bank_statement", `${relative}: ${JSON.stringify(filed)}`);
      assert.equal(filed.verified, true, `${relative}: ${JSON.stringify(filed)}`);
    }
    const read = (await call(driver, "documents_list")).filter((d) => d.doc_type === "bank_statement");
    assert.equal(read.length, 2);
    for (const d of read) statements[d.path.endsWith("april.pdf") ? "april" : "march"] = d.path;
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true });
  });

  it("files both statements under an account, which gives them its currency", async () => {
    const { driver } = session;
    const refused = await invoke(driver, "accounts_create", {
      label: "Current",
      bank: null,
      accountNumber: null,
      currency: "euro",
    });
    assert.deepEqual(refused, {
      ok: false,
      error: "'euro' is not a currency code. Use the three-letter form, like MYR or USD.",
    });
    const account = await call(driver, "accounts_create", {
      label: " Current ",
      bank: "Banco",
      accountNumber: "1234 5678 9012",
      currency: " eur",
    });
    assert.equal(account.label, "Current");
    assert.equal(account.currency, "EUR");
    for (const relative of Object.values(statements)) {
      assert.equal(await call(driver, "documents_set_account", { relative, accountId: account.id }), null);
      const detail = await call(driver, "documents_detail", { relative });
      assert.equal(detail.currency, "EUR");
      assert.equal(detail.account_label, "Current");
    }
    const listed = await call(driver, "accounts_list");
    assert.equal(listed.find((a) => a.id === account.id).documents, 2);
  });

  it("files the rows a rule catches exactly as its preview said", async () => {
    const { driver } = session;
    const coffee = rows.filter(
      (r) => ["march.pdf", "april.pdf"].includes(r.file) && r.description.toLowerCase().includes("coffee shop"),
    );
    assert.equal(coffee.length, 3, "the builder prints three coffee rows over the two statements");

    const category = await call(driver, "categories_create", { name: "Coffee", shared: false });
    assert.equal(category.transactions, 0);
    const preview = await call(driver, "rules_preview", { phrase: "  COFFEE   shop ", transactionIds: [] });
    assert.deepEqual(preview, { matches: 3, chosen: 0, longer: 0, taken_id: null, taken_by: null });

    const changed = await call(driver, "rules_create", { phrase: "  COFFEE   shop ", categoryId: category.id });
    assert.equal(changed, preview.matches - preview.chosen - preview.longer);

    const rules = await call(driver, "rules_list");
    assert.equal(rules.length, 1);
    assert.deepEqual(
      { phrase: rules[0].phrase, category: rules[0].category_name, filed: rules[0].filed, exceptions: rules[0].exceptions },
      { phrase: "COFFEE shop", category: "Coffee", filed: 3, exceptions: [] },
    );
    const categories = await call(driver, "categories_list");
    assert.equal(categories.find((c) => c.id === category.id).transactions, 3);

    // Read again, a statement's new rows are filed by the rules before they are stored.
    await call(driver, "documents_read", { relative: statements.april });
    assert.equal((await call(driver, "rules_list"))[0].filed, 3);
    assert.equal((await call(driver, "categories_list")).find((c) => c.id === category.id).transactions, 3);

    // The same phrase is now taken; a second rule for it is refused.
    const taken = await call(driver, "rules_preview", { phrase: "coffee shop", transactionIds: [] });
    assert.equal(taken.taken_id, rules[0].id);
    assert.equal(taken.taken_by, "Coffee");
    assert.deepEqual(await invoke(driver, "rules_create", { phrase: "Coffee Shop", categoryId: category.id }), {
      ok: false,
      error: "Coffee Shop already goes to Coffee",
    });
  });

  it("re-files the rows when the category is removed", async () => {
    const { driver } = session;
    const category = (await call(driver, "categories_list")).find((c) => c.name === "Coffee");
    assert.equal(await call(driver, "categories_remove", { id: category.id }), null);
    assert.deepEqual(await call(driver, "rules_list"), []);
    assert.equal((await call(driver, "categories_list")).some((c) => c.id === category.id), false);
  });

  it("checks attachments and previews only images", async () => {
    const { driver } = session;
    const receipt = join(f.root, "receipt.tiff");
    writeFileSync(receipt, "x");
    assert.deepEqual(await invoke(driver, "attachments_check", { sources: [receipt] }), {
      ok: false,
      error: "receipt.tiff can't be attached. Use a PDF, PNG or JPG.",
    });
    assert.deepEqual(await invoke(driver, "attachments_preview", { relative: statements.march }), {
      ok: false,
      error: "Only images are shown here. Open the file to see it.",
    });
    assert.deepEqual(await invoke(driver, "attachments_link", { relatives: [statements.march], transactionIds: ["x"] }), {
      ok: false,
      error: `${statements.march} is a bank statement, so it cannot be attached.`,
    });
  });
});
