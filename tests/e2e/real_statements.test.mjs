// The benchmarks' walk of the statements' folder and the names of their flat
// copies, over a folder made here: an entry that cannot be read is named and
// passed over while the walk goes on, and no two copies share a name.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it, mock } from "node:test";
import { flatNames, pdfsBelow } from "./real_statements.mjs";

describe("the statements' walk", () => {
  it("names an entry it cannot read and goes on past it", (t) => {
    const root = mkdtempSync(join(tmpdir(), "quill-walk-"));
    t.after(() => rmSync(root, { recursive: true, force: true }));
    for (const folder of ["a", "b", "c"]) mkdirSync(join(root, folder));
    writeFileSync(join(root, "a", "one.pdf"), "%PDF-1.4");
    // Both sort before the files after them: a walk that stopped at either would miss those.
    symlinkSync(join(root, "nowhere"), join(root, "b", "0-gone.pdf"));
    symlinkSync(join(root, "b", "1-loop"), join(root, "b", "1-loop"));
    writeFileSync(join(root, "b", "two.pdf"), "%PDF-1.4");
    writeFileSync(join(root, "b", "empty.pdf"), "");
    writeFileSync(join(root, "c", "three.pdf"), "%PDF-1.4");
    const said = [];
    const write = mock.method(process.stderr, "write", (text) => said.push(String(text)) > 0);
    let found;
    try {
      found = pdfsBelow(root);
    } finally {
      write.mock.restore();
    }
    assert.deepEqual(found, [join("a", "one.pdf"), join("b", "two.pdf"), join("c", "three.pdf")]);
    assert.equal(said.length, 2, said.join(""));
    assert.match(said[0], new RegExp(`passed over ${join(root, "b", "0-gone.pdf")}, which could not be read: ENOENT`));
    assert.match(said[1], new RegExp(`passed over ${join(root, "b", "1-loop")}, which could not be read: ELOOP`));
  });

  it("finds nothing, saying nothing, where there is no folder", () => {
    assert.deepEqual(pdfsBelow(join(tmpdir(), "quill-no-such-folder-at-all")), []);
  });
});

describe("the copies' flat names", () => {
  it("gives every path a name of its own, the flattened ones that would meet too", () => {
    const flat = flatNames();
    const names = ["a/b-c.pdf", "a-b/c.pdf", "a-b-c.pdf", "x.pdf", "x~2.pdf", "x.pdf", "notes"].map(flat);
    assert.deepEqual(names, ["a-b-c.pdf", "a-b-c~2.pdf", "a-b-c~3.pdf", "x.pdf", "x~2.pdf", "x~3.pdf", "notes"]);
    assert.equal(new Set(names).size, names.length);
  });
});
